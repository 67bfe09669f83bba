#include "app/AboutBox.h"
#include "app/CommSettingsDialog.h"
#include "app/FindResultDialog.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "app/RaisedLabel.h"
#include "archive/DriveDiagnostics.h"
#include "archive/SessionCheck.h"
#include "archive/ui/BurnWindow.h"
#include "base/IniFile.h"
#include "base/LanguageTexts.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "jobs/FindRegister.h"
#include "link/PortAccess.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportListStore.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "widgets/RadioGroup.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace fm;

// The two language files applied over the program's real windows at the main
// window's first show.
class TestLanguage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(fm::pathIn(m_dir->path(), name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The LNG file is named after the program file.
    QString lngName() const
    {
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".LNG";
    }

    // Makes the windows and shows the main window once (which applies the files).
    static std::unique_ptr<ProgramWindows> startProgram()
    {
        auto w = std::make_unique<ProgramWindows>();
        w->mainWindow()->show();
        return w;
    }

private slots:
    void init()
    {
        QVERIFY(fm::startFresh(m_dir));
        fm::Messages::setApplicationTitle("Korvel Manager");
    }

    void noFilesChangesNothing()
    {
        auto w = startProgram();
        QCOMPARE(w->mainWindow()->windowTitle(), QString("TARVO PLUS FM"));
        QCOMPARE(fm::Messages::applicationTitle(), QString("TARVO PLUS FM"));
        QCOMPARE(w->mainWindow()->readOnlyCheck->text(), QString("&ReadOnly Mode"));
        QCOMPARE(w->commSettingsDialog()->windowTitle(), QString("Communication setting"));
        QCOMPARE(fm::texts().connectText + "..." + fm::texts().errorText,
                 QString("Connect...Error"));
    }

    // A lang.lng holding only [String] sConnect: the connect text changes and
    // every text its rules cover becomes empty, except the main window's caption.
    void langLngOnlyStringEmptiesCoveredTexts()
    {
        write("lang.lng", "[String]\r\nsConnect=Verbinden\r\n");
        auto w = startProgram();
        MainWindow *m = w->mainWindow();
        QCOMPARE(fm::texts().connectText, QString("Verbinden"));
        QCOMPARE(fm::texts().disconnectText,
                 QString("Disconnect")); // missing [String] keys keep theirs
        QCOMPARE(fm::texts().burnWindowTexts[3], QString("FINALIZING TRACK - PLEASE WAIT"));

        QCOMPARE(m->windowTitle(), QString("TARVO PLUS FM"));
        QCOMPARE(fm::texts().productTitle, QString("TARVO PLUS FM"));
        QCOMPARE(m->readOnlyCheck->text(), QString());
        QCOMPARE(m->exitAction->text(), QString());
        QCOMPARE(m->fileMenu->title(), QString());
        QCOMPARE(m->aboutAction->text(), QString());

        CommSettingsDialog *c = w->commSettingsDialog();
        QCOMPARE(c->windowTitle(), QString());
        QCOMPARE(c->okButton->text(), QString());
        QCOMPARE(c->cancelButton->text(), QString());
        QCOMPARE(c->baudRateGroup->title(), QString());
        QCOMPARE(c->parityGroup->itemText(0), QString());
        // A drop-down list is not relabelled.
        QCOMPARE(c->portCombo->itemText(1), QString("COM1"));

        ProgressWindow *p = w->progressWindow();
        QCOMPARE(p->windowTitle(), QString());
        QCOMPARE(p->findChild<QLabel *>("Label3D1")->text(), QString());
        QCOMPARE(p->findChild<QPushButton *>("CancelBtn")->text(), QString());

        fm::ReportWindow *r = w->reportWindow();
        QCOMPARE(r->windowTitle(), QString());
        QCOMPARE(r->detailButton->text(), QString());
        QCOMPARE(r->burnButton->text(), QString());
        QCOMPARE(w->rangeDialog()->acceptButton->text(), QString());
        QCOMPARE(w->burnWindow()->windowTitle(), QString());
        QCOMPARE(w->burnWindow()->burnButton->text(), QString());
        QCOMPARE(w->burnWindow()->deleteButton->toolTip(), QString());
        QCOMPARE(w->findResultDialog()->windowTitle(), QString());
        QCOMPARE(w->findResultDialog()->closeButton->text(), QString());
        // A hint beside a caption goes with the rest.
        QCOMPARE(c->findButton->toolTip(), QString());
        QCOMPARE(c->deviceCombo->toolTip(), QString());
        // A screen reader keeps the built-in name over none.
        QCOMPARE(r->reportListView->accessibleName(), QString("Reports"));
    }

    // Keys of the other windows: the report grid's cell in row 0, the burn
    // window's tool button hint, and the range dialog's radio items.
    void otherWindows()
    {
        write("lang.lng", "[fmfrm]\nfmfrm=Berichte\nReportGrid1=Kopf\nbtn1=Detail\n"
                          "[BurnFrm]\nBurnFrm=Brennen\nDeleteBtn=Entfernen\n"
                          "[UploadReportDlg]\nUploadReportDlg=Bereich\nRangeTypeRG="
                          "Art\nRangeTypeRG1=Z\nRangeTypeRG2=Datum\n");
        auto w = startProgram();
        fm::ReportWindow *r = w->reportWindow();
        QCOMPARE(r->detailButton->text(), QString("Detail"));
        QCOMPARE(r->reportView->model()->index(0, 0).data().toString(), QString("Kopf"));
        QCOMPARE(w->burnWindow()->windowTitle(), QString("Brennen"));
        QCOMPARE(w->burnWindow()->deleteButton->toolTip(), QString("Entfernen"));
        QCOMPARE(w->rangeDialog()->windowTitle(), QString("Bereich"));
        QCOMPARE(w->rangeDialog()->rangeTypeGroup->title(), QString("Art"));
        QCOMPARE(w->rangeDialog()->rangeTypeGroup->items(), QStringList({"Z", "Datum"}));
        // The report window now lives in the main window's client panel.
        QCOMPARE(r->parentWidget(), static_cast<QWidget *>(w->mainWindow()->clientPanel));
        QVERIFY(r->isVisible());
    }

    // The report list shows the two kinds in the file's words; the list file
    // keeps the stored ones, and any other stored kind shows as it is.
    void listKindWords()
    {
        write("lang.lng", "[String]\nsDetail=Einzeln\nsSummary=Kurz\n");
        auto w = startProgram();
        fm::ReportListStore *store = w->listStore();
        for (const char *kind : {"Detail", "Summary", "Other"})
            QVERIFY(store->addReportEntry(fm::reportDir() + QLatin1String(kind) + ".txt",
                                          QLatin1String(kind)));
        const int column = fm::ReportList::columnOf(fm::sType);
        QStringList shown;
        for (int row = 0; row < store->reportList->count(); ++row)
            shown << store->reportList->index(row, column).data().toString();
        QCOMPARE(shown, (QStringList{"Einzeln", "Kurz", "Other"}));
        const QByteArray file = readFile(fm::ReportListStore::listFilePath());
        QVERIFY(file.contains("\tDetail\t") && file.contains("\tSummary\t"));
        QVERIFY(!file.contains("Einzeln") && !file.contains("Kurz"));
    }

    // The kind column is at least 60 pixels wide, and wide enough for the
    // words of the two kinds to show whole.
    void kindColumnFitsItsWords_data()
    {
        QTest::addColumn<QByteArray>("langFile");
        QTest::addColumn<QString>("longest");
        QTest::newRow("English") << QByteArray() << "Summary";
        QTest::newRow("long words") << QByteArray("[String]\nsDetail=Einzelbericht\n"
                                                  "sSummary=Zusammenfassung\n")
                                    << "Zusammenfassung";
    }
    void kindColumnFitsItsWords()
    {
        QFETCH(QByteArray, langFile);
        QFETCH(QString, longest);
        if (!langFile.isEmpty())
            write("lang.lng", langFile);
        auto w = startProgram();
        QTableView *list = w->reportWindow()->reportListView;
        const int width =
            list->horizontalHeader()->sectionSize(fm::ReportList::columnOf(fm::sType));
        QVERIFY2(width >= 60, qPrintable(QString::number(width)));
        QVERIFY2(width > list->fontMetrics().horizontalAdvance(longest) + 4,
                 qPrintable(QString::number(width)));
    }

    // Each file reads the connect text under its own key only.
    void connectKeyPerFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LNG Connect") << "LNG" << QByteArray("Connect") << "Verbinden";
        QTest::newRow("LNG sConnect") << "LNG" << QByteArray("sConnect") << "Connect";
        QTest::newRow("lang.lng sConnect") << "lang.lng" << QByteArray("sConnect") << "Verbinden";
        QTest::newRow("lang.lng Connect") << "lang.lng" << QByteArray("Connect") << "Connect";
    }

    void connectKeyPerFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, key);
        write(file == "LNG" ? lngName() : file, "[String]\n" + key + "=Verbinden\n");
        auto w = startProgram();
        QTEST(fm::texts().connectText, "expected");
    }

    // lang.lng wins where both files set a text; an LNG value that is present
    // but empty empties the text.
    void bothFilesInOrder()
    {
        write(lngName(), "[String]\nConnect=FromLng\nsDisconnect=\nsUpload=Hochladen:\n"
                         "[CommDlg]\nOKBtn.Caption=Gut\nCancelBtn.Caption=\n");
        write("lang.lng", "[String]\nsConnect=FromLang\n");
        auto w = startProgram();
        QCOMPARE(fm::texts().connectText, QString("FromLang"));
        QCOMPARE(fm::texts().disconnectText, QString());
        QCOMPARE(fm::texts().uploadText, QString("Hochladen:"));
        // lang.lng then empties the buttons it has no key for.
        QCOMPARE(w->commSettingsDialog()->okButton->text(), QString());
    }

    void lngRelabelsOnlyNonEmptyTexts()
    {
        write(lngName(),
              "[CommDlg]\nCaption=Schnittstelle\nOKBtn.Caption=Gut\nCancelBtn.Caption=\n"
              "BaudRateRG.Caption=Geschwindigkeit\n"
              "[MainForm]\nCommBtn.Caption=Text\nCommBtn.Hint=Hint\nExitItem.Caption=Ende\n"
              "CheckBox1.Hint=ignored\n");
        auto w = startProgram();
        CommSettingsDialog *c = w->commSettingsDialog();
        QCOMPARE(c->windowTitle(), QString("Schnittstelle"));
        QCOMPARE(c->okButton->text(), QString("Gut"));
        QCOMPARE(c->cancelButton->text(), QString());
        QCOMPARE(c->baudRateGroup->title(), QString("Geschwindigkeit"));
        // The tool button has no caption: it stays empty; its hint is relabeled.
        QCOMPARE(w->mainWindow()->commButton->text(), QString());
        QCOMPARE(w->mainWindow()->commButton->toolTip(), QString("Hint"));
        QCOMPARE(w->mainWindow()->readOnlyCheck->toolTip(), QString());
        QCOMPARE(w->mainWindow()->exitAction->text(), QString("Ende"));
    }

    // The main window's caption: the LNG file may change it (and with it the
    // product title, the application title and the about box); lang.lng never.
    void mainCaption_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("title");
        QTest::newRow("LNG Caption")
            << "LNG" << QByteArray("[MainForm]\nCaption=Kasse FM\n") << "Kasse FM";
        QTest::newRow("lang.lng MainForm")
            << "lang.lng" << QByteArray("[MainForm]\nMainForm=Kasse FM\n") << "TARVO PLUS FM";
    }

    void mainCaption()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        write(file == "LNG" ? lngName() : file, content);
        auto w = startProgram();
        QCOMPARE(w->mainWindow()->windowTitle(), title);
        QCOMPARE(fm::texts().productTitle, title);
        QCOMPARE(fm::Messages::applicationTitle(), title);
        AboutBox about(w->mainWindow());
        QCOMPARE(about.nameLabel->text(), title);
        // The about box is never relabelled.
        QCOMPARE(about.windowTitle(), QString("About..."));
    }

    // A language file value of 10 MB: captions and texts are cut to what a
    // window can show (a 20 MB title has killed the program under X11).
    void hugeValuesAreCut()
    {
        const QByteArray huge(10 * 1024 * 1024, 'K');
        write(lngName(), "[MainForm]\nCaption=" + huge + "\n");
        write("lang.lng", "[fmfrm]\nfmfrm=" + huge + "\n[String]\nsConnect=" + huge + "\n");
        auto w = startProgram();
        const QString title = w->mainWindow()->windowTitle();
        QCOMPARE(title.size(), fm::kMaxCaptionChars + 1);
        QVERIFY(title.startsWith("KKKK"));
        QVERIFY(title.endsWith(QChar(0x2026)));
        QCOMPARE(fm::texts().connectText.size(), fm::kMaxTextChars + 1);
        QCOMPARE(w->reportWindow()->windowTitle().size(), fm::kMaxCaptionChars + 1);
    }

    void burnWindowTable()
    {
        write("lang.lng", "[BurnFrm]\n3=   \n4=Fertig\n5=\n[String]\n");
        auto w = startProgram();
        QCOMPARE(fm::texts().burnWindowTexts[3], QString("FINALIZING TRACK - PLEASE WAIT"));
        QCOMPARE(fm::texts().burnWindowTexts[4], QString("Fertig"));
        QCOMPARE(fm::texts().burnWindowTexts[5], QString("Burning done - With error"));
    }

    // Radio group items are addressed as name + (i + 1); a missing item key
    // leaves that choice without a label, and it still selects its value.
    void radioGroupItems()
    {
        write("lang.lng",
              "[CommDlg]\nCommDlg=Port\nBaudRateRG=Tempo\nBaudRateRG1=9k6\nBaudRateRG2=19k2\n"
              "BaudRateRG4=57k6\nBaudRateRG5=115k2\nOKBtn=Gut\nCancelBtn=Nein\n");
        auto w = startProgram();
        RadioGroup *rg = w->commSettingsDialog()->baudRateGroup;
        QCOMPARE(rg->title(), QString("Tempo"));
        QCOMPARE(rg->items(), QStringList({"9k6", "19k2", "", "57k6", "115k2"}));
        QCOMPARE(w->commSettingsDialog()->windowTitle(), QString("Port"));

        QTimer::singleShot(0, w->commSettingsDialog(), [&] {
            rg->button(2)->click();
            w->commSettingsDialog()->okButton->click();
        });
        QVERIFY(w->commSettingsDialog()->execute());
        QCOMPARE(fm::settings().baudIndex, 2);
    }

    // lang.lng gives tool buttons a hint, never a caption; the hint is also
    // the name a screen reader says (an English one rather than none).
    void toolButtonHints()
    {
        write("lang.lng", "[MainForm]\nCommBtn=Einstellungen\nTestBtn=Verbindungstest\n");
        auto w = startProgram();
        MainWindow *m = w->mainWindow();
        QCOMPARE(m->commButton->toolTip(), QString("Einstellungen"));
        QCOMPARE(m->testButton->toolTip(), QString("Verbindungstest"));
        QCOMPARE(m->exitButton->toolTip(), QString());
        QCOMPARE(m->commButton->accessibleName(), QString("Einstellungen"));
        QCOMPARE(m->testButton->accessibleName(), QString("Verbindungstest"));
        QCOMPARE(m->exitButton->accessibleName(), QString("Exit"));
        QCOMPARE(m->commButton->text(), QString());
        QVERIFY(!m->commButton->icon().isNull());
    }

    // Language files are 8-bit text in the program's code page (windows-1253 by default).
    void textsDecodedInCodePage()
    {
        // "Σύνδεση" in windows-1253
        write("lang.lng", "[String]\nsConnect=\xD3\xFD\xED\xE4\xE5\xF3\xE7\n[MainForm]\nCheckBox1="
                          "\xC1\xED\xDC\xE3\xED\xF9\xF3\xE7\n");
        auto w = startProgram();
        QCOMPARE(fm::texts().connectText, QString::fromUtf8("Σύνδεση"));
        QCOMPARE(w->mainWindow()->readOnlyCheck->text(), QString::fromUtf8("Ανάγνωση"));
    }

    // Every control key of the complete example file still names a part of
    // its window: the object names are what language files are written
    // against, whatever the code calls the controls. A key is the window's
    // own name (its caption), a part's name, or a radio group's or grid's
    // name followed by an item or column number; [String] and the burn
    // window's numbered texts are texts, not parts.
    void exampleKeysNameParts()
    {
        QFile file(QStringLiteral(FM_EXAMPLE_LANG));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ProgramWindows w;
        QHash<QString, QWidget *> windows;
        for (QWidget *window : w.languageWindows())
            windows.insert(window->objectName(), window);

        QWidget *window = nullptr;
        QString section;
        int keys = 0;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(';'))
                continue;
            if (line.startsWith('[')) {
                section = QString::fromLatin1(line.mid(1, line.indexOf(']') - 1));
                window = windows.value(section);
                QVERIFY2(window || section == "String", qPrintable("no window " + section));
                continue;
            }
            const QString key = QString::fromLatin1(line.left(line.indexOf('=')));
            if (!window || key == section)
                continue;
            bool number = false;
            key.toInt(&number);
            if (number &&
                (section == "BurnFrm" || section == "FindResultDlg" || section == "fmfrm" ||
                 section == "MainForm" || section == "ProgressForm"))
                continue;
            // A part's hint beside its caption.
            QString name = key.endsWith(".Hint") ? key.chopped(5) : key;
            if (name != key) {
                QVERIFY2(window->findChild<QWidget *>(name),
                         qPrintable(section + "." + key + " names no part"));
                ++keys;
                continue;
            }
            if (!window->findChild<QObject *>(name)) {
                while (!name.isEmpty() && name.back().isDigit())
                    name.chop(1);
                QObject *base = name == key ? nullptr : window->findChild<QObject *>(name);
                QVERIFY2(qobject_cast<QGroupBox *>(base) || qobject_cast<QTableView *>(base),
                         qPrintable(section + "." + key + " names no part"));
            }
            ++keys;
        }
        QVERIFY(keys > 50);
    }

    // The example file gives every built-in text the program has, the
    // burn window's numbered lines and [String] alike: a text it lacks would
    // show in English in the middle of Greek ones.
    void exampleGivesEveryBuiltinText()
    {
        const fm::IniFile example{QStringLiteral(FM_EXAMPLE_LANG)};
        QStringList missing;
        for (int i = 0; i < fm::BurnText::Count; ++i)
            if (example.value("BurnFrm", QByteArray::number(i)).value_or("").trimmed().isEmpty())
                missing << QStringLiteral("[BurnFrm] %1").arg(i);
        const auto numbered = [&](const char *section, int count) {
            for (int i = 0; i < count; ++i)
                if (example.value(section, QByteArray::number(i)).value_or("").trimmed().isEmpty())
                    missing << QStringLiteral("[%1] %2").arg(QLatin1String(section)).arg(i);
        };
        numbered("FindResultDlg", fm::FindText::Count);
        numbered("fmfrm", fm::ReportWindowText::Count);
        numbered("MainForm", fm::MainWindowText::Count);
        numbered("ProgressForm", fm::LinkText::Count);
        for (const char *key : {"sConnect", "sDisconnect", "sERROR", "sWait", "sCheckEcrTips",
                                "sUpload", "SErrorOpen", "Smessage", "SReadOnly"})
            if (!example.value("String", key))
                missing << QStringLiteral("[String] ") + QLatin1String(key);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    // The numbered texts of the burn window's lines (why no drive, the
    // read-back) and of the register search: a value replaces the English
    // text wherever it is made, a blank one leaves it.
    void numberedTextsReachTheirLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no drive") << QByteArray("[BurnFrm]\n17=Kein Laufwerk\n") << "no drive"
                                  << "Kein Laufwerk";
        QTest::newRow("drive cannot open")
            << QByteArray("[BurnFrm]\n22=%s geht nicht auf\n") << "drive cannot open"
            << "/dev/sr9 geht nicht auf";
        QTest::newRow("drive scan") << QByteArray("[BurnFrm]\n23=Suche: %s\n") << "drive scan"
                                    << "Suche: busy";
        QTest::newRow("image folder missing")
            << QByteArray("[BurnFrm]\n24=Ordner %s fehlt\n") << "image folder missing"
            << "Ordner stdio:nowhere/x.iso fehlt";
        QTest::newRow("verify line")
            << QByteArray("[BurnFrm]\n27=Pruefe %s: gut\n") << "verify line"
            << "Pruefe Z1.txt: gut";
        QTest::newRow("verify line, blank value")
            << QByteArray("[BurnFrm]\n27=  \n") << "verify line"
            << "Verify Z1.txt ... OK";
        QTest::newRow("search summary, none")
            << QByteArray("[FindResultDlg]\n1=nichts an %s Port\n") << "summary none"
            << "nichts an 1 Port";
        QTest::newRow("search summary, found")
            << QByteArray("[FindResultDlg]\n4=%s von %s Ports\n") << "summary found"
            << "1 von 2 Ports";
        QTest::newRow("search line, found")
            << QByteArray("[FindResultDlg]\n6=Kasse %s mit %s\n7=ohne Namen\n") << "probe found"
            << "Kasse ohne Namen mit 9600";
        QTest::newRow("search line, cancelled")
            << QByteArray("[FindResultDlg]\n13=abgebrochen\n") << "probe cancelled"
            << "abgebrochen";
        QTest::newRow("port access hint")
            << QByteArray("[ProgressForm]\n7=Gruppe dialout fehlt\n") << "access hint"
            << "Gruppe dialout fehlt";
        QTest::newRow("port missing")
            << QByteArray("[ProgressForm]\n3=%s fehlt (%s), %s umstellen\n") << "port missing"
            << "/nonexistent/ttyFM fehlt";
        QTest::newRow("port missing, blank value")
            << QByteArray("[ProgressForm]\n3=\n") << "port missing"
            << "/nonexistent/ttyFM does not exist";
    }

    void numberedTextsReachTheirLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, line);
        write("lang.lng", file);
        auto w = startProgram();
        fm::PortProbe found;
        found.outcome = fm::PortProbe::Found;
        found.rate = 9600;
        fm::PortProbe silent;
        silent.outcome = fm::PortProbe::NoAnswer;
        QString shown;
        if (line == "no drive")
            shown = fm::explainNoDrive({}, {}).value(0);
        else if (line == "drive cannot open")
            shown = fm::explainNoDrive({{"/dev/sr9", "cdrom", true, EIO}}, {}).value(0);
        else if (line == "drive scan")
            shown = fm::explainNoDrive({}, {"busy"}).value(1);
        else if (line == "image folder missing")
            shown = fm::fileDriveProblem("stdio:nowhere/x.iso");
        else if (line == "verify line") {
            fm::FileCheck check;
            check.result = fm::FileCheck::Ok;
            shown = fm::checkLine("Z1.txt", check);
        } else if (line == "summary none")
            shown = fm::findSummary({silent});
        else if (line == "summary found")
            shown = fm::findSummary({found, silent});
        else if (line == "probe found")
            shown = found.describe();
        else if (line == "probe cancelled")
            shown = fm::PortProbe().describe();
        else if (line == "access hint")
            shown = fm::portAccessHint("/dev/ttyFM", fm::PortAccess());
        else if (line == "port missing") {
            // The port-error box: its paragraph after the program's own lines.
            fm::RegisterLink link;
            link.commName = "/nonexistent/ttyFM";
            QVERIFY_THROWS_EXCEPTION(fm::PortOpenError, link.setActive(true));
            QVERIFY(!fm::Messages::shown().isEmpty());
            const QString text = fm::Messages::shown().last().text;
            // The system's reason follows the device's name; it varies.
            QFETCH(QString, expected);
            shown = text.mid(text.indexOf("\r\n\r\n") + 4).left(expected.size());
        }
        QTEST(shown, "expected");
    }

    // The register search's results window is relabelled like the others,
    // though it is shown only after a search; its summary ends in the file's words.
    void findResultsWindow()
    {
        write("lang.lng", "[FindResultDlg]\nFindResultDlg=Suche\nUseBtn=&Nehmen\nCloseBtn=Zu\n"
                          "3=%s von %s Port\n5=: bitte waehlen\n");
        auto w = startProgram();
        fm::FindResultDialog *results = w->findResultDialog();
        QCOMPARE(results->windowTitle(), QString("Suche"));
        QCOMPARE(results->useButton->text(), QString("&Nehmen"));
        QCOMPARE(results->closeButton->text(), QString("Zu"));
        fm::PortProbe found;
        found.device = "/dev/ttyS0";
        found.outcome = fm::PortProbe::Found;
        QString summary;
        QTimer::singleShot(0, results, [&] {
            summary = results->summaryLabel->text();
            results->closeButton->click();
        });
        QCOMPARE(results->execute({found}), -1);
        QCOMPARE(summary, QString("1 von 1 Port: bitte waehlen"));
    }

    // The names a screen reader says for controls without a caption of
    // their own come from the control's key; a progress bar's from the
    // caption it belongs to. Hints beside a caption take the key + ".Hint".
    void screenReaderNamesAndHints_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("hint");
        QTest::newRow("port list")
            << QByteArray("CommDlg") << QByteArray("PortCB") << "PortCB" << false;
        QTest::newRow("device field")
            << QByteArray("CommDlg") << QByteArray("DeviceCB") << "DeviceCB" << false;
        QTest::newRow("device field's edit")
            << QByteArray("CommDlg") << QByteArray("DeviceCB") << "DeviceCB/edit" << false;
        QTest::newRow("report list")
            << QByteArray("fmfrm") << QByteArray("dbgrd1") << "dbgrd1" << false;
        QTest::newRow("report text")
            << QByteArray("fmfrm") << QByteArray("ReportGrid") << "ReportGrid" << false;
        QTest::newRow("files to record")
            << QByteArray("BurnFrm") << QByteArray("lv1") << "lv1" << false;
        QTest::newRow("burn log") << QByteArray("BurnFrm") << QByteArray("Memo1") << "Memo1"
                                  << false;
        QTest::newRow("ports searched")
            << QByteArray("FindResultDlg") << QByteArray("ResultList") << "ResultList" << false;
        QTest::newRow("upload progress bar, by its caption")
            << QByteArray("ProgressForm") << QByteArray("Label3D2") << "ProgressBar1" << false;
        QTest::newRow("recording progress bar, by the window's caption")
            << QByteArray("BurnFrm") << QByteArray("BurnFrm") << "pb" << false;
        QTest::newRow("refresh button")
            << QByteArray("CommDlg") << QByteArray("RefreshBtn") << "RefreshBtn" << true;
        QTest::newRow("find button's hint")
            << QByteArray("CommDlg") << QByteArray("FindBtn.Hint") << "FindBtn" << true;
        QTest::newRow("device field's hint")
            << QByteArray("CommDlg") << QByteArray("DeviceCB.Hint") << "DeviceCB" << true;
    }

    void screenReaderNamesAndHints()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QString, part);
        QFETCH(bool, hint);
        write("lang.lng", "[" + section + "]\n" + key + "=Wert\n");
        auto w = startProgram();
        QWidget *window = nullptr;
        for (QWidget *form : w->languageWindows())
            if (form->objectName() == QLatin1String(section))
                window = form;
        QVERIFY(window);
        QWidget *control = window->findChild<QWidget *>(part.section('/', 0, 0));
        QVERIFY(control);
        if (part.endsWith("/edit"))
            control = qobject_cast<QComboBox *>(control)->lineEdit();
        if (hint) {
            QCOMPARE(control->toolTip(), QString("Wert"));
            return;
        }
        // Qt on Linux reads a drop-down's current item as its name: the
        // name the program gives it is the property.
        if (qobject_cast<QComboBox *>(control)) {
            QCOMPARE(control->accessibleName(), QString("Wert"));
            return;
        }
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QString("Wert"));
    }

    // Section and key names match without regard to case; the file name too.
    void namesIgnoreCase()
    {
        write("LANG.LNG", "[mainform]\ncheckbox1=Nur lesen\n[string]\nSCONNECT=Los\n");
        auto w = startProgram();
        QCOMPARE(w->mainWindow()->readOnlyCheck->text(), QString("Nur lesen"));
        QCOMPARE(fm::texts().connectText, QString("Los"));
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
