#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/CommSettingsDialog.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "archive/ui/BurnWindow.h"
#include "base/AppInfo.h"
#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportList.h"
#include "store/ReportListStore.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "widgets/FileDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace fm;

namespace {
// Throws a file error from inside an event handler, as a report command might.
class Thrower : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw fm::FileError("Cannot write /x/fmList.txt: Permission denied");
        return QObject::event(e);
    }
};
} // namespace

// The main window's frame, its first show, its own commands, and the order
// in which the program's objects go.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        QVERIFY(fm::startFresh(m_dir));
        fm::Messages::setApplicationTitle("Korvel Manager");
    }

    void firstShow()
    {
        ProgramWindows w;
        MainWindow *m = w.mainWindow();
        // Until the first show the application keeps its start-up title and
        // the report window is a window of its own.
        QCOMPARE(fm::Messages::applicationTitle(), QString("Korvel Manager"));
        QVERIFY(w.reportWindow()->parentWidget() == nullptr);
        QVERIFY(w.registerLink()->traceEnabled);
        m->show();
        QCOMPARE(fm::Messages::applicationTitle(), QString("TARVO PLUS FM"));
        QCOMPARE(fm::texts().productTitle, m->windowTitle());
        // Titles are exactly the windows' own: Qt appends no display name to them.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        QCOMPARE(m->windowTitle(), QString("TARVO PLUS FM"));
        // Error boxes (a port that cannot be opened among them) carry the
        // application title, not the program file's name.
        fm::Messages::error("x");
        QCOMPARE(fm::Messages::shown().last().title, QString("TARVO PLUS FM"));
        QCOMPARE(w.reportWindow()->parentWidget(), static_cast<QWidget *>(m->clientPanel));
        QVERIFY(w.reportWindow()->isVisible());
        // Hidden menu entries; the settings dialog has no menu item.
        QVERIFY(!m->contentsAction->isVisible());
        QVERIFY(!m->helpSeparator->isVisible());
        QVERIFY(m->aboutAction->isVisible());
        // Shown again later (after a minimise, say): nothing is re-applied.
        m->setWindowTitle("changed");
        m->hide();
        m->show();
        QCOMPARE(fm::texts().productTitle, QString("TARVO PLUS FM"));
    }

    // [Text] CodePage is applied at start, before the list is read: a UTF-8
    // list shows its captions as written.
    void codePageAppliedAtStart()
    {
        fm::writeFile(fm::appDir() + "SYSTEM.CFG", "[Text]\r\nCodePage=UTF-8\r\n");
        QVERIFY(QDir().mkpath(fm::dataDir()));
        {
            QFile list(fm::ReportListStore::listFilePath());
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("cDateTime\tCaption\tFileName\tsType\r\n\t" +
                       QString::fromUtf8("Αναφορά.txt").toUtf8() + "\t/r/a.txt\tDetail\r\n");
        }
        ProgramWindows w;
        QCOMPARE(fm::CodePage::name(), QByteArray("UTF-8"));
        fm::ReportList *list = w.listStore()->reportList;
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->data(list->index(0, 1)).toString(), QString::fromUtf8("Αναφορά.txt"));
    }

    // Every list problem the program meets is one error box: a bad line at
    // start (the file kept aside), a Delete in the grid that cannot be
    // written; the write at the end, failing the same way, adds none.
    void listProblemsAreOneBoxEach()
    {
        QVERIFY(QDir().mkpath(fm::dataDir()));
        fm::writeFile(fm::ReportListStore::listFilePath(),
                      "cDateTime\tCaption\tFileName\tsType\r\n\ta.txt\t/r/a.txt\tDetail\r\n"
                      "\tb.txt\t/r/b.txt\tDetail\t\textra\r\n");
        {
            ProgramWindows w;
            QCOMPARE(fm::Messages::shown().size(), 1);
            QCOMPARE(fm::Messages::shown().at(0).icon, fm::Messages::Critical);
            QVERIFY2(fm::Messages::shown().at(0).text.contains("fmList.txt.bad"),
                     qPrintable(fm::Messages::shown().at(0).text));
            fm::ReportList *list = w.listStore()->reportList;
            QCOMPARE(list->count(), 2);
            QFile::remove(fm::ReportListStore::listFilePath());
            QVERIFY(QDir().mkdir(fm::ReportListStore::listFilePath()));
            QVERIFY(list->findCaption("a.txt"));
            list->removeCurrent();
            QCOMPARE(fm::Messages::shown().size(), 2);
            QVERIFY2(fm::Messages::shown().at(1).text.contains("fmList.txt"),
                     qPrintable(fm::Messages::shown().at(1).text));
        }
        QCOMPARE(fm::Messages::shown().size(), 2);
    }

    // File > Open report folder shows the report folder in the file manager;
    // when that fails, a box says which folder.
    void reportFolderFromTheFileMenu_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("shown") << true;
        QTest::newRow("file manager failed") << false;
    }
    void reportFolderFromTheFileMenu()
    {
        QFETCH(bool, opens);
        QStringList shown;
        fm::FileDialogs::setFolderShower([&](const QString &path) {
            shown << path;
            return opens;
        });
        ProgramWindows w;
        MainWindow *m = w.mainWindow();
        QCOMPARE(m->fileMenu->actions().indexOf(m->reportsFolderAction), 0);
        m->reportsFolderAction->trigger();
        fm::FileDialogs::setFolderShower(nullptr);
        QCOMPARE(shown, QStringList{fm::reportDir()});
        QVERIFY(QFileInfo(fm::reportDir()).isDir());
        QCOMPARE(fm::Messages::shown().size(), opens ? 0 : 1);
        if (!opens)
            QVERIFY(fm::Messages::shown().at(0).text.contains(
                QDir::toNativeSeparators(fm::reportDir())));
    }

    // The about box keeps its captions and adds the program's own version and
    // the licence notice.
    void aboutBoxShowsVersionAndLicence()
    {
        fm::AboutBox box;
        QCOMPARE(box.versionLabel->text(), QStringLiteral("Version 1.003"));
        const QString notice = box.licenceLabel->text();
        QVERIFY2(notice.contains(fm::programVersion()), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("GNU General Public License")), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("NO WARRANTY")), qPrintable(notice));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(box.rect().contains(box.licenceLabel->geometry()));
        QVERIFY(box.licenceLabel->heightForWidth(box.licenceLabel->width()) <=
                box.licenceLabel->height());
        QVERIFY(!box.licenceLabel->geometry().intersects(box.okButton->geometry()));
        QVERIFY(box.rect().contains(box.okButton->geometry()));
    }

    void exitClosesTheMainWindow()
    {
        ProgramWindows w;
        w.mainWindow()->show();
        w.mainWindow()->exitAction->trigger();
        QVERIFY(!w.mainWindow()->isVisible());
    }

    // Released in the reverse order of creation: the windows, the link, the
    // report list last, which writes its file then.
    void releaseOrder()
    {
        QStringList gone;
        {
            ProgramWindows w;
            w.mainWindow()->show();
            const QList<QObject *> watched = {
                w.listStore(),      w.mainWindow(),   w.registerLink(), w.commSettingsDialog(),
                w.progressWindow(), w.reportWindow(), w.rangeDialog(),  w.burnWindow()};
            for (QObject *o : watched) {
                const QString name =
                    o == w.registerLink() ? QStringLiteral("BusComm") : o->objectName();
                connect(o, &QObject::destroyed, [&gone, name] { gone << name; });
            }
            // Whatever start-up wrote goes, so the file below is the one written at release.
            QFile::remove(fm::ReportListStore::listFilePath());
        }
        QCOMPARE(gone, QStringList({"BurnFrm", "UploadReportDlg", "fmfrm", "ProgressForm",
                                    "CommDlg", "MainForm", "BusComm", "dm"}));
        QVERIFY(QFile::exists(fm::ReportListStore::listFilePath()));
    }

    // The dialogs belong to the main window for the window manager, so a
    // click on the main window does not bury the one that waits for an answer.
    void dialogsStayAboveTheMainWindow()
    {
        ProgramWindows w;
        w.mainWindow()->show();
        const QList<QWidget *> dialogs{w.commSettingsDialog(), w.progressWindow(), w.rangeDialog(),
                                       w.burnWindow()};
        for (QWidget *d : dialogs) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            QVERIFY2(d->windowHandle()->transientParent() == w.mainWindow()->windowHandle(),
                     qPrintable(d->objectName()));
            d->hide();
        }
    }

    // The general handler: a file error reaching the event loop is shown in
    // an error box with its message, and the program goes on.
    void generalHandler()
    {
        Thrower t;
        QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        const auto shown = fm::Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, fm::Messages::Critical);
        QCOMPARE(shown.first().text, QString("Cannot write /x/fmList.txt: Permission denied"));
        bool later = false;
        QTimer::singleShot(0, [&] { later = true; });
        QTRY_VERIFY(later);
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
