// Bad input met through the program's windows (offscreen): the message box
// the operator sees names the file and the file system's reason, what was on
// show stays, and the next command works.
#include "tests/common/FreshStart.h"
#include "tests/common/UploadTestKit.h"
#include "tests/reliability/SmallDisc.h"

#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/FakeSerialPort.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportLines.h"
#include "store/ReportList.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "tools/ecrsim/EcrSim.h"
#include "widgets/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace fm;

namespace {

const QList<QByteArray> kGood{"FISCAL MEMORY REPORT", "Z 0001 - Z 0012", "  TOTAL   12,50"};
const QList<QByteArray> kOther{"another report", "line 2"};

bool setImmutable(const QString &path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

class TestBadInputGui : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;

    ReportWindow *reportWindow() const { return m_windows->reportWindow(); }
    QList<QByteArray> shown() const { return reportWindow()->reportLines()->lines(); }

    // realPort: the link on a real serial port (the simulator's); otherwise a scripted line.
    void start(bool realPort = false)
    {
        m_windows = std::make_unique<ProgramWindows>(realPort ? nullptr : new FakeSerialPort);
        m_windows->mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_windows->mainWindow()));
    }

    void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // "Open Report" on a file that reads well, as the proof that the program goes on.
    void openGood()
    {
        const QString path = reportDir() + "good.txt";
        writeReportText(path, kGood);
        FileDialogs::setNextFileName(path);
        reportWindow()->openButton->click();
        QCOMPARE(shown(), kGood);
    }

    QString lastError() const
    {
        const QList<Messages::Shown> boxes = Messages::shown();
        return boxes.isEmpty() || boxes.last().icon != Messages::Critical ? QString()
                                                                          : boxes.last().text;
    }

private slots:
    void init()
    {
        QVERIFY(startFresh(m_dir));
        FileDialogs::clear();
    }
    void cleanup()
    {
        m_windows.reset();
        m_dir.reset();
        resetTexts();
    }

    // Both language files full of binary garbage (with sections and keys in
    // it that name real windows and controls): the program starts, shows its
    // windows, raises no box, and works.
    void garbageLanguageFiles()
    {
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 7919 + i / 13) & 0xFF);
        const QByteArray named =
            "[MainForm]\r\nCaption=\x81\x00\xff\xfe\r\nCheckBox1=\xaa\x00\x01\r\n"
            "[fmfrm]\r\nbtn1=\xff\xff\r\nReportGrid1=\x00\x00\x00\r\n"
            "[String]\r\nsConnect=\x01\x02\x03\r\nsERROR=\x98\xaa\r\n"
            "[BurnFrm]\r\n0=\x00\r\n13=\xff\r\n";
        const QString lng =
            QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".LNG";
        write(pathIn(appDir(), lng), garbage + named + garbage);
        write(pathIn(appDir(), "lang.lng"), named + garbage + '\0' + named);

        start();
        QVERIFY(m_windows->mainWindow()->isVisible());
        QVERIFY(Messages::shown().isEmpty());
        QVERIFY(!m_windows->mainWindow()
                     ->windowTitle()
                     .isEmpty()); // lang.lng never empties the main caption
        QVERIFY(reportWindow()->isVisible());
        openGood();
        QVERIFY(Messages::shown().isEmpty());
    }

    // A code page the system cannot convert: one warning at start naming the
    // settings file, the name and the code page used instead; then the
    // program works.
    void unknownCodePageIsSaid()
    {
        write(settingsFilePath(), "[Text]\r\nCodePage=klingon-9\r\n");
        start();
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().first().icon, Messages::Warning);
        const QString text = Messages::shown().first().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(settingsFilePath())) &&
                     text.contains("klingon-9") && text.contains("windows-1253 is used instead"),
                 qPrintable(text));
        openGood();
        QCOMPARE(Messages::shown().size(), 1);
    }

    // "Open Report" on a file that cannot be read: the box names the file and
    // says why; the report on show stays; the next open works.
    void openUnreadableReport_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a folder by that name") << "folder";
        QTest::newRow("gone") << "gone";
        QTest::newRow("no read permission") << "noread";
    }
    void openUnreadableReport()
    {
        QFETCH(QString, how);
        start();
        openGood();
        const QString path = reportDir() + "bad.txt";
        if (how == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (how == "noread") {
            write(path, "secret\r\n");
            QFile::setPermissions(path, QFileDevice::WriteOwner);
            QFile probe(path);
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("this user reads files without read permission (root)");
        }
        FileDialogs::setNextFileName(path);
        reportWindow()->openButton->click();
        const QString text = lastError();
        QVERIFY2(text.startsWith("Cannot open " + QDir::toNativeSeparators(path) + ": ") &&
                     text.size() > path.size() + 16,
                 qPrintable(text));
        QCOMPARE(shown(), kGood);
        writeReportText(reportDir() + "good.txt", kOther);
        FileDialogs::setNextFileName(reportDir() + "good.txt");
        reportWindow()->openButton->click();
        QCOMPARE(shown(), kOther);
    }

    // "As Save" where it cannot write: over a locked file, onto a full disc.
    // The box gives the reason, the file there keeps its old content, the
    // report stays on show and can be saved elsewhere.
    void saveAsFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("locked file") << "locked"
                                     << "Operation not permitted|Existing file .* is not writable";
        QTest::newRow("disc full") << "full"
                                   << "No space left on device";
        QTest::newRow("file size limit") << "limit"
                                         << "File too large";
    }
    void saveAsFails()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        start();
        openGood();
        SmallDisc disc{how == "limit" ? SmallDisc::SizeLimit : SmallDisc::Tmpfs};
        QString target = reportDir() + "locked.txt";
        if (how == "locked") {
            writeReportText(target, kOther);
            if (!setImmutable(target, true))
                QSKIP("chattr +i is not available here");
        } else {
            if (how == "full" && !disc.isTmpfs())
                QSKIP("mounting a tmpfs needs root");
            target = disc.path() + "/full.txt";
            writeReportText(target, kOther);
            // A report bigger than the room left.
            QList<QByteArray> big;
            for (int i = 0; i < 4000; ++i)
                big << "Z " + QByteArray::number(i) + "   TOTAL      12,50";
            reportWindow()->reportLines()->setLines(big);
            QVERIFY(disc.fill());
        }
        const QList<QByteArray> onShow = shown();
        FileDialogs::setNextFileName(target);
        // The target exists: As Save asks first, and the answer is to replace it.
        Messages::setNextAnswer(Messages::AnswerOk);
        reportWindow()->saveAsButton->click();
        disc.release();
        if (how == "locked")
            setImmutable(target, false);

        const QString text = lastError();
        QVERIFY2(QRegularExpression("^Cannot write " +
                                    QRegularExpression::escape(QDir::toNativeSeparators(target)) +
                                    ": (" + reason + ")$")
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QCOMPARE(readReportText(target), kOther);
        QCOMPARE(shown(), onShow);
        FileDialogs::setNextFileName(reportDir() + "elsewhere.txt");
        reportWindow()->saveAsButton->click();
        QCOMPARE(readReportText(reportDir() + "elsewhere.txt"), onShow);
    }

    // "Detail Report" with the report folder gone from under the running
    // program: the report comes in, the box says it could not be written and
    // why, the list is untouched, the port closed, and the report on show can
    // still be saved with "As Save".
    void uploadIntoVanishedReportFolder()
    {
        EcrSim sim;
        QVERIFY(sim.start());
        savePortDevice("COM2", sim.devicePath());
        loadSettings();
        start(true);
        m_windows->registerLink()->handshakeWait = 60;
        QVERIFY(QDir(reportDir()).removeRecursively());

        RangeDialog *dlg = m_windows->rangeDialog();
        QTimer::singleShot(0, dlg, [dlg] {
            dlg->nameEdit->setText("gone");
            dlg->zFromEdit->setText("1");
            dlg->zToEdit->setText("12");
            dlg->acceptButton->click();
        });
        // Should the upload stop with an error, acknowledge it and say what it was.
        ProgressWindow *progress = m_windows->progressWindow();
        QString stopped;
        QTimer ok;
        connect(&ok, &QTimer::timeout, progress, [&] {
            if (progress->okButton()->isVisible()) {
                stopped = progress->statusLabel()->text();
                progress->okButton()->click();
            }
        });
        ok.start(20);
        reportWindow()->detailButton->click();
        ok.stop();
        if (!stopped.isEmpty()) {
            QFile trace(RegisterLink::traceFilePath());
            trace.open(QIODevice::ReadOnly);
            QFAIL(qPrintable(stopped + "\n" + QString::fromLatin1(trace.readAll().left(3000))));
        }

        const QString path = reportDir() + "gone_1_12.txt";
        QCOMPARE(lastError(),
                 "Cannot write " + QDir::toNativeSeparators(path) + ": No such file or directory");
        QVERIFY(!m_windows->registerLink()->isActive());
        QCOMPARE(m_windows->listStore()->reportList->count(), 0);
        ReportRange r;
        r.from = 1;
        r.to = 12;
        QCOMPARE(shown(), expectedDetailRows(allPages(sim.memory(), ReportKind::Detail, r)));

        const QString elsewhere = m_dir->path() + "/saved.txt";
        FileDialogs::setNextFileName(elsewhere);
        reportWindow()->saveAsButton->click();
        QCOMPARE(readReportText(elsewhere), shown());
    }
};

QTEST_MAIN(TestBadInputGui)
#include "tst_badinput_gui.moc"
