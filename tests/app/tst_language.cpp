#include "app/AboutBox.h"
#include "app/CommDlg.h"
#include "app/Label3D.h"
#include "app/MainForm.h"
#include "app/ProgramWindows.h"
#include "app/ProgressForm.h"
#include "archive/ui/BurnFrm.h"
#include "base/LanguageTexts.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "reports/Fmfrm.h"
#include "reports/UploadReportDlg.h"
#include "tests/common/FreshStart.h"
#include "widgets/RadioGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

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
        w->mainForm()->show();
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
        QCOMPARE(w->mainForm()->windowTitle(), QString("TARVO PLUS FM"));
        QCOMPARE(fm::Messages::applicationTitle(), QString("TARVO PLUS FM"));
        QCOMPARE(w->mainForm()->CheckBox1->text(), QString("ReadOnly Mode"));
        QCOMPARE(w->commDlg()->windowTitle(), QString("Communication setting"));
        QCOMPARE(fm::texts().sConnect + "..." + fm::texts().sERROR, QString("Connect...Error"));
    }

    // A lang.lng holding only [String] sConnect: the connect text changes and
    // every text its rules cover becomes empty, except the main window's caption.
    void langLngOnlyStringEmptiesCoveredTexts()
    {
        write("lang.lng", "[String]\r\nsConnect=Verbinden\r\n");
        auto w = startProgram();
        TMainForm *m = w->mainForm();
        QCOMPARE(fm::texts().sConnect, QString("Verbinden"));
        QCOMPARE(fm::texts().sDisconnect,
                 QString("Disconnect")); // missing [String] keys keep theirs
        QCOMPARE(fm::texts().BurnFrmText[3], QString("FINALIZING TRACK - PLEASE WAIT"));

        QCOMPARE(m->windowTitle(), QString("TARVO PLUS FM"));
        QCOMPARE(fm::texts().ProductTitle, QString("TARVO PLUS FM"));
        QCOMPARE(m->CheckBox1->text(), QString());
        QCOMPARE(m->ExitItem->text(), QString());
        QCOMPARE(m->FileMenu->title(), QString());
        QCOMPARE(m->AboutItem->text(), QString());

        TCommDlg *c = w->commDlg();
        QCOMPARE(c->windowTitle(), QString());
        QCOMPARE(c->OKBtn->text(), QString());
        QCOMPARE(c->CancelBtn->text(), QString());
        QCOMPARE(c->BaudRateRG->title(), QString());
        QCOMPARE(c->ParityRG->itemText(0), QString());
        // A drop-down list is not relabelled.
        QCOMPARE(c->PortCB->itemText(1), QString("COM1"));

        TProgressForm *p = w->progressForm();
        QCOMPARE(p->windowTitle(), QString());
        QCOMPARE(p->findChild<QLabel *>("Label3D1")->text(), QString());
        QCOMPARE(p->findChild<QPushButton *>("CancelBtn")->text(), QString());

        fm::Tfmfrm *r = w->reportWindow();
        QCOMPARE(r->windowTitle(), QString());
        QCOMPARE(r->btn1->text(), QString());
        QCOMPARE(r->RurnBtn->text(), QString());
        QCOMPARE(w->uploadDialog()->BitBtn1->text(), QString());
        QCOMPARE(w->burnWindow()->windowTitle(), QString());
        QCOMPARE(w->burnWindow()->BurnBtn->text(), QString());
        QCOMPARE(w->burnWindow()->DeleteBtn->toolTip(), QString());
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
        fm::Tfmfrm *r = w->reportWindow();
        QCOMPARE(r->btn1->text(), QString("Detail"));
        QCOMPARE(r->ReportGrid->model()->index(0, 0).data().toString(), QString("Kopf"));
        QCOMPARE(w->burnWindow()->windowTitle(), QString("Brennen"));
        QCOMPARE(w->burnWindow()->DeleteBtn->toolTip(), QString("Entfernen"));
        QCOMPARE(w->uploadDialog()->windowTitle(), QString("Bereich"));
        QCOMPARE(w->uploadDialog()->RangeTypeRG->title(), QString("Art"));
        QCOMPARE(w->uploadDialog()->RangeTypeRG->items(), QStringList({"Z", "Datum"}));
        // The report window now lives in the main window's client panel.
        QCOMPARE(r->parentWidget(), static_cast<QWidget *>(w->mainForm()->pnl1));
        QVERIFY(r->isVisible());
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
        QTEST(fm::texts().sConnect, "expected");
    }

    // lang.lng wins where both files set a text; an LNG value that is present
    // but empty empties the text.
    void bothFilesInOrder()
    {
        write(lngName(), "[String]\nConnect=FromLng\nsDisconnect=\nsUpload=Hochladen:\n"
                         "[CommDlg]\nOKBtn.Caption=Gut\nCancelBtn.Caption=\n");
        write("lang.lng", "[String]\nsConnect=FromLang\n");
        auto w = startProgram();
        QCOMPARE(fm::texts().sConnect, QString("FromLang"));
        QCOMPARE(fm::texts().sDisconnect, QString());
        QCOMPARE(fm::texts().sUpload, QString("Hochladen:"));
        // lang.lng then empties the buttons it has no key for.
        QCOMPARE(w->commDlg()->OKBtn->text(), QString());
    }

    void lngRelabelsOnlyNonEmptyTexts()
    {
        write(lngName(),
              "[CommDlg]\nCaption=Schnittstelle\nOKBtn.Caption=Gut\nCancelBtn.Caption=\n"
              "BaudRateRG.Caption=Geschwindigkeit\n"
              "[MainForm]\nCommBtn.Caption=Text\nCommBtn.Hint=Hint\nExitItem.Caption=Ende\n"
              "CheckBox1.Hint=ignored\n");
        auto w = startProgram();
        TCommDlg *c = w->commDlg();
        QCOMPARE(c->windowTitle(), QString("Schnittstelle"));
        QCOMPARE(c->OKBtn->text(), QString("Gut"));
        QCOMPARE(c->CancelBtn->text(), QString());
        QCOMPARE(c->BaudRateRG->title(), QString("Geschwindigkeit"));
        // The tool button has neither caption nor hint: both stay empty.
        QCOMPARE(w->mainForm()->CommBtn->text(), QString());
        QCOMPARE(w->mainForm()->CommBtn->toolTip(), QString());
        QCOMPARE(w->mainForm()->CheckBox1->toolTip(), QString());
        QCOMPARE(w->mainForm()->ExitItem->text(), QString("Ende"));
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
        QCOMPARE(w->mainForm()->windowTitle(), title);
        QCOMPARE(fm::texts().ProductTitle, title);
        QCOMPARE(fm::Messages::applicationTitle(), title);
        TAboutBox about(w->mainForm());
        QCOMPARE(about.NameLabel->text(), title);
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
        const QString title = w->mainForm()->windowTitle();
        QCOMPARE(title.size(), fm::kMaxCaptionChars + 1);
        QVERIFY(title.startsWith("KKKK"));
        QVERIFY(title.endsWith(QChar(0x2026)));
        QCOMPARE(fm::texts().sConnect.size(), fm::kMaxTextChars + 1);
        QCOMPARE(w->reportWindow()->windowTitle().size(), fm::kMaxCaptionChars + 1);
    }

    void burnFrmTable()
    {
        write("lang.lng", "[BurnFrm]\n3=   \n4=Fertig\n5=\n[String]\n");
        auto w = startProgram();
        QCOMPARE(fm::texts().BurnFrmText[3], QString("FINALIZING TRACK - PLEASE WAIT"));
        QCOMPARE(fm::texts().BurnFrmText[4], QString("Fertig"));
        QCOMPARE(fm::texts().BurnFrmText[5], QString("Burning done - With error"));
    }

    // Radio group items are addressed as name + (i + 1); a missing item key
    // leaves that choice without a label, and it still selects its value.
    void radioGroupItems()
    {
        write("lang.lng",
              "[CommDlg]\nCommDlg=Port\nBaudRateRG=Tempo\nBaudRateRG1=9k6\nBaudRateRG2=19k2\n"
              "BaudRateRG4=57k6\nBaudRateRG5=115k2\nOKBtn=Gut\nCancelBtn=Nein\n");
        auto w = startProgram();
        TRadioGroup *rg = w->commDlg()->BaudRateRG;
        QCOMPARE(rg->title(), QString("Tempo"));
        QCOMPARE(rg->items(), QStringList({"9k6", "19k2", "", "57k6", "115k2"}));
        QCOMPARE(w->commDlg()->windowTitle(), QString("Port"));

        QTimer::singleShot(0, w->commDlg(), [&] {
            rg->button(2)->click();
            w->commDlg()->OKBtn->click();
        });
        QVERIFY(w->commDlg()->Execute());
        QCOMPARE(fm::settings().BaudIndex, 2);
    }

    // lang.lng gives tool buttons a hint, never a caption.
    void toolButtonHints()
    {
        write("lang.lng", "[MainForm]\nCommBtn=Einstellungen\nTestBtn=Verbindungstest\n");
        auto w = startProgram();
        TMainForm *m = w->mainForm();
        QCOMPARE(m->CommBtn->toolTip(), QString("Einstellungen"));
        QCOMPARE(m->TestBtn->toolTip(), QString("Verbindungstest"));
        QCOMPARE(m->TExitBtn->toolTip(), QString());
        QCOMPARE(m->CommBtn->text(), QString());
        QVERIFY(!m->CommBtn->icon().isNull());
    }

    // Language files are 8-bit text in the program's code page (windows-1253 by default).
    void textsDecodedInCodePage()
    {
        // "Σύνδεση" in windows-1253
        write("lang.lng", "[String]\nsConnect=\xD3\xFD\xED\xE4\xE5\xF3\xE7\n[MainForm]\nCheckBox1="
                          "\xC1\xED\xDC\xE3\xED\xF9\xF3\xE7\n");
        auto w = startProgram();
        QCOMPARE(fm::texts().sConnect, QString::fromUtf8("Σύνδεση"));
        QCOMPARE(w->mainForm()->CheckBox1->text(), QString::fromUtf8("Ανάγνωση"));
    }

    // Section and key names match without regard to case; the file name too.
    void namesIgnoreCase()
    {
        write("LANG.LNG", "[mainform]\ncheckbox1=Nur lesen\n[string]\nSCONNECT=Los\n");
        auto w = startProgram();
        QCOMPARE(w->mainForm()->CheckBox1->text(), QString("Nur lesen"));
        QCOMPARE(fm::texts().sConnect, QString("Los"));
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
