// The main window's Test command end to end: the link over a pseudo-terminal
// to the register simulator on its own thread, the progress window as the
// operator sees it.

#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/RegisterLink.h"
#include "tests/common/ActWhen.h"
#include "tests/common/FreshStart.h"
#include "tests/common/ProgressOk.h"
#include "tests/common/TestFiles.h"
#include "tools/ecrsim/EcrSim.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace fm;

// Records every caption the progress window takes (each status sets it) and
// how often it is shown.
class ProgressWatch : public QObject
{
public:
    QStringList captions;
    int shows = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::WindowTitleChange)
            captions << static_cast<QWidget *>(o)->windowTitle();
        else if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

class TestTestCommand : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EcrSim> m_sim;
    std::unique_ptr<ProgramWindows> m_windows;
    ProgressWatch m_watch;

    MainWindow *main() const { return m_windows->mainWindow(); }
    ProgressWindow *progress() const { return m_windows->progressWindow(); }

    void writeAppFile(const QString &name, const QByteArray &bytes)
    {
        writeFile(pathIn(appDir(), name), bytes);
    }

    // SYSTEM.CFG points COM1 at the simulator; then the program starts.
    void startProgram(int portIndex, const QByteArray &lang = QByteArray())
    {
        QString error;
        m_sim = std::make_unique<EcrSim>();
        QVERIFY2(m_sim->start(&error), qPrintable(error));
        writeAppFile("SYSTEM.CFG",
                     "[Comm]\nPort=" + QByteArray::number(portIndex) +
                         "\nBaudRate=4\n[Ports]\nCOM1=" + m_sim->devicePath().toLocal8Bit() + "\n");
        writeAppFile("DEBUG.LOG", "old trace");
        if (!lang.isEmpty())
            writeAppFile("lang.lng", lang);
        m_windows = std::make_unique<ProgramWindows>();
        RegisterLink *bus = m_windows->registerLink();
        bus->handshakeWait = 60;
        bus->retryInterval = 300;
        bus->retryCount = 2;
        progress()->installEventFilter(&m_watch);
        main()->show();
    }

    // Presses the Test button; whenOnScreen runs inside the command once the
    // progress window shows what waitFor says (polled on the event loop).
    void pressTest(const std::function<bool()> &waitFor = {},
                   const std::function<void()> &whenOnScreen = {})
    {
        if (waitFor)
            actWhen(this, waitFor, whenOnScreen);
        QTest::mouseClick(main()->testButton, Qt::LeftButton);
    }

    void verifyPortClosedAndTraced()
    {
        QVERIFY(!m_windows->registerLink()->isActive());
        const QByteArray trace = readFile(RegisterLink::traceFilePath());
        QVERIFY2(trace.startsWith(">>>>>>Send data<<<<<<<<\r\n"), trace.left(60).constData());
        QVERIFY(!progress()->isVisible());
        QVERIFY(main()->isEnabled());
    }

private slots:
    void init()
    {
        QVERIFY(startFresh(m_dir));
        m_watch.captions.clear();
        m_watch.shows = 0;
    }

    void cleanup()
    {
        m_windows.reset();
        if (m_sim)
            m_sim->stop();
        m_sim.reset();
        m_dir.reset();
    }

    // A register that answers: Connect..., Disconnect..., and the window
    // closes by itself; the register saw a handshake and a disconnect.
    void registerAnswers()
    {
        startProgram(1);
        ProgressOk ok(progress()); // a failure would otherwise wait for an OK
        pressTest();
        QCOMPARE(ok.stops, QStringList());
        QCOMPARE(m_watch.captions, QStringList({"Connect...", "Disconnect..."}));
        QCOMPARE(m_watch.shows, 1);
        QCOMPARE(progress()->progressState(), ProgressState::Working);
        QVERIFY(Messages::shown().isEmpty());
        QVERIFY(m_sim->stats().handshakes >= 1);
        verifyPortClosedAndTraced();
        QVERIFY(readFile(RegisterLink::traceFilePath()).contains(">>>>>>Receive data<<<<<<<<"));
    }

    // A silent line: the error waits with only OK; OK ends the command.
    // The status is composed from the texts as they stand, nothing between.
    void silentLine_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("built-in texts") << QByteArray() << "Connect...Error";
        QTest::newRow("language texts")
            << QByteArray("[String]\nsConnect=Verbinden\nsERROR= Fehler\n") << "Verbinden...Fehler";
    }

    void silentLine()
    {
        QFETCH(QByteArray, lang);
        QFETCH(QString, errorText);
        startProgram(1, lang);
        m_sim->update([](SimOptions &o) { o.silent = true; });
        bool okOnly = false, mainDisabled = false;
        QString shown;
        pressTest(
            [this] { return progress()->progressState() == ProgressState::ErrorWaits; },
            [&] {
                shown = progress()->statusLabel()->text();
                okOnly =
                    progress()->okButton()->isVisible() && !progress()->cancelButton()->isVisible();
                mainDisabled = !main()->isEnabled();
                QVERIFY(m_windows->registerLink()->isActive()); // the port stays open until OK
                QTest::mouseClick(progress()->okButton(), Qt::LeftButton);
            });
        QCOMPARE(shown, errorText);
        QVERIFY(okOnly);
        QVERIFY(mainDisabled);
        QCOMPARE(progress()->progressState(), ProgressState::Closed);
        QCOMPARE(progress()->beepCount(), 1);
        verifyPortClosedAndTraced();
    }

    // Cancel while the link waits for the register: the window closes at
    // once, no error is shown, and the command closes the port.
    void cancelDuringConnect()
    {
        startProgram(1);
        m_sim->update([](SimOptions &o) { o.silent = true; });
        m_windows->registerLink()->handshakeWait = 5000; // only Cancel can end this wait soon
        bool closedAtOnce = false;
        // Pressed once the connect stage is on show: inside the link's wait.
        pressTest(
            [this] {
                return progress()->isVisible() && m_windows->registerLink()->isActive() &&
                       progress()->statusLabel()->text() == "Connect...";
            },
            [&] {
                QTest::mouseClick(progress()->cancelButton(), Qt::LeftButton);
                closedAtOnce = !progress()->isVisible();
            });
        QVERIFY(closedAtOnce);
        // The running attempt ended there: no further handshake was sent.
        QVERIFY(m_sim->stats().handshakes <= 1);
        QCOMPARE(m_watch.captions, QStringList({"Connect..."}));
        QCOMPARE(progress()->beepCount(), 0);
        QCOMPARE(progress()->progressState(), ProgressState::Closed);
        verifyPortClosedAndTraced();
    }

    // Port index 0: the link's open-failure box names COM0; no progress window.
    void portIndexZero()
    {
        startProgram(0);
        ProgressOk ok(progress());
        pressTest();
        QCOMPARE(ok.stops, QStringList());
        QCOMPARE(m_watch.shows, 0);
        const auto shown = Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, Messages::Critical);
        QCOMPARE(shown.first().buttons, Messages::Ok);
        QVERIFY(
            shown.first().text.startsWith("Error openingCOM0!\r\nplease select other ports.\r\n"));
        QVERIFY(shown.first().text.contains("No port is chosen"));
        QVERIFY(!m_windows->registerLink()->isActive());
        QVERIFY(main()->isEnabled());
        // The port never opened, so the old trace is left alone.
        QCOMPARE(readFile(RegisterLink::traceFilePath()), QByteArray("old trace"));
    }
};

QTEST_MAIN(TestTestCommand)
#include "tst_testcommand.moc"
