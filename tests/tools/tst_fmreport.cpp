// fmreport test as a user runs it: the program against the simulator's
// pseudo-terminal, its output, exit status and DEBUG.LOG.
#include "base/AppInfo.h"
#include "tests/common/DisconnectsHeard.h"
#include "tests/common/RunProgram.h"
#include "tests/common/TestFiles.h"
#include "tools/ecrsim/EcrSim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare environ; posix_spawnp() needs it to hand this
// environment to the child.
extern char **environ;

using namespace fm;

namespace {
// Written by a signal handler and read by the test, which is why it is a volatile sig_atomic_t and
// not a plain int.
volatile sig_atomic_t g_interruptsHere = 0;
extern "C" void countInterrupt(int)
{
    g_interruptsHere = g_interruptsHere + 1;
}

// The defaults describe a failure, so a Run that was never filled in cannot pass for a good exit.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// A negative interruptAfterMs means no interruption: the condition stays an empty function.
// Otherwise it turns true once the delay has passed, counted from just before the program is
// started, so start-up time is included. The lambda refers to the local clock, so it must not be
// used after this function returns.
Run runFmreport(const QStringList &args, int interruptAfterMs = -1)
{
    QElapsedTimer clock;
    clock.start();
    std::function<bool()> interrupt;
    if (interruptAfterMs >= 0)
        interrupt = [&clock, interruptAfterMs] { return clock.elapsed() >= interruptAfterMs; };
    const ProgramRun p = runProgram(QStringLiteral(FMREPORT_PATH), args, interrupt, {}, 30000);
    Run r;
    r.exitCode = p.exitCode;
    r.status = p.status;
    r.out = QString::fromLocal8Bit(p.out);
    r.err = QString::fromLocal8Bit(p.err);
    return r;
}

} // namespace

// Qt runs init() and cleanup() around each test and each data row, so every run has its own empty
// folder, and a simulator only if the test starts one. No settings, trace or statistics carry
// over.
class TestFmreport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void testPasses();
    void portAndRateFromSettings();
    void silentLine();
    void interruptClosesAndWritesTrace();
    void interruptAfterTheProgramEndedSignalsNobody();
    void openFailure();
    void heldPortGetsNothing_data();
    void heldPortGetsNothing();
    void programFolderTheListCannotHold_data();
    void programFolderTheListCannotHold();
    void signalEndsTheWaitForTheList();
    void usage_data();
    void usage();

private:
    bool startSim(const SimOptions &o);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EcrSim> m_sim;
};

void TestFmreport::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder with all
    // that the last run wrote.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFmreport::cleanup()
{
    // Some tests never start a simulator, so the pointer may be null. This also runs after a
    // failed check has ended the test early, so the simulator does not outlive it.
    if (m_sim)
        m_sim->stop();
    m_sim.reset();
}

// Returns the result instead of checking it here: a failing QVERIFY returns only from the function
// it stands in, so the caller has to do the check for its test to stop. Call it before
// devicePath() or stats().
bool TestFmreport::startSim(const SimOptions &o)
{
    m_sim = std::make_unique<EcrSim>(o);
    return m_sim->start();
}

void TestFmreport::testPasses()
{
    QVERIFY(startSim(SimOptions()));
    const Run r = runFmreport({QStringLiteral("--dir"), m_dir->path(), QStringLiteral("--port"),
                               m_sim->devicePath(), QStringLiteral("test")});
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Connect...\nDisconnect...\n"));
    // Progress goes to standard output; standard error must stay empty on success.
    QCOMPARE(r.err, QString());
    // This is a snapshot. Values that may still change are asked for again through m_sim->stats()
    // inside QTRY_COMPARE.
    const SimStats s = m_sim->stats();
    QCOMPARE(s.handshakesAnswered, 1);
    QCOMPARE(s.disconnects, int(s.endCodes.size()));
    VERIFY_DISCONNECTS(s.endCodes, 0, 1);
    QTRY_COMPARE(m_sim->stats().portCloses, 1); // the simulator sees the close a moment later

    const QList<QByteArray> lines =
        readFile(m_dir->filePath(QStringLiteral("DEBUG.LOG"))).split('\n');
    QVERIFY(lines.size() > 40);
    // Splitting after the final LF leaves one last piece without a CR, so the loop stops before
    // it.
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines[i].endsWith('\r'), qPrintable(QString::number(i)));
    QCOMPARE(lines[0], QByteArray(">>>>>>Send data<<<<<<<<\r"));
    QCOMPARE(lines[1].size(), 49); // 48 characters and CR
}

// Without --port and --baud the settings file decides, COMn mapped through [Ports].
void TestFmreport::portAndRateFromSettings()
{
    SimOptions o;
    // The simulator's rate differs from the BaudRate=2 in the settings on purpose: the program has
    // to search for the first and then agree on the second.
    o.rateIndex = 3;
    QVERIFY(startSim(o));
    // Port=3 becomes COM3, and the [Ports] entry leads from there to the simulator's
    // pseudo-terminal, whose name is known only after startSim().
    writeFile(m_dir->filePath(QStringLiteral("SYSTEM.CFG")),
              "[Comm]\r\nPort=3\r\nBaudRate=2\r\n[Ports]\r\nCOM3=" +
                  m_sim->devicePath().toLocal8Bit() + "\r\n");
    const Run r = runFmreport({QStringLiteral("--dir"), m_dir->path(), QStringLiteral("test")});
    QCOMPARE(r.exitCode, 0);
    const SimStats s = m_sim->stats();
    QCOMPARE(s.handshakes, 5); // 57600 is the fifth rate tried
    // Byte 13 of the handshake carries the rate asked for: 2 from the file here, 4 from --baud in
    // the second run.
    QCOMPARE(uint8_t(s.lastHandshake[13]), uint8_t(2));
    QCOMPARE(s.requestsByKind.value(SimRequest::Info), 1); // read at the agreed 38400

    // --baud and a COM name on the command line win over the file.
    m_sim->resetStats();
    // The lower-case com3 must still find the COM3 entry of the same settings file.
    const Run r2 = runFmreport({QStringLiteral("--dir"), m_dir->path(), QStringLiteral("--port"),
                                QStringLiteral("com3"), QStringLiteral("--baud"),
                                QStringLiteral("4"), QStringLiteral("test")});
    QCOMPARE(r2.exitCode, 0);
    QCOMPARE(uint8_t(m_sim->stats().lastHandshake[13]), uint8_t(4));
}

void TestFmreport::silentLine()
{
    SimOptions o;
    o.silent = true;
    QVERIFY(startSim(o));
    const Run r = runFmreport({QStringLiteral("--dir"), m_dir->path(), QStringLiteral("--port"),
                               m_sim->devicePath(), QStringLiteral("test")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("Connect...\n"));
    QCOMPARE(r.err, QStringLiteral("fmreport: Connect...Error\n"));
    // One first attempt and nine repeats make ten handshakes, which matches the nine "Retry:"
    // entries expected in the trace.
    QTRY_COMPARE(m_sim->stats().handshakes, 10); // the last attempt may be heard later
    // No connection came about, so there is nothing to take leave of.
    QCOMPARE(m_sim->stats().disconnects, 0);
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("DEBUG.LOG"))).count("Retry:"), 9);
}

void TestFmreport::interruptClosesAndWritesTrace()
{
    SimOptions o;
    // Without an answer the program keeps repeating its handshake, so it is still busy when the
    // interrupt comes after 1000 ms.
    o.silent = true;
    QVERIFY(startSim(o));
    const Run r = runFmreport({QStringLiteral("--dir"), m_dir->path(), QStringLiteral("--port"),
                               m_sim->devicePath(), QStringLiteral("test")},
                              1000);
    // A normal exit with 130, that is 128 plus SIGINT's number 2, shows that the program handled
    // the signal and ended by itself; a process killed by it would be reported as a crash.
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 130);
    QCOMPARE(r.out, QStringLiteral("Connect...\n"));
    QVERIFY2(r.err.contains(QStringLiteral("cancelled")), qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("Connect...Error")));
    // Well below the ten attempts of an undisturbed run, so the interrupt really cut the search
    // short.
    QVERIFY(m_sim->stats().handshakes <= 3);
    QTRY_COMPARE(m_sim->stats().portCloses, 1);
    const QByteArray log = readFile(m_dir->filePath(QStringLiteral("DEBUG.LOG")));
    QVERIFY(log.startsWith(">>>>>>Send data<<<<<<<<\r\n"));
}

// The program is over before the test wants to interrupt it: nothing may be
// signalled, least of all the test's own process group (ctest included).
void TestFmreport::interruptAfterTheProgramEndedSignalsNobody()
{
    // QProcess gives 0 as the process id once its program is gone, and kill() with 0 signals the
    // caller's whole process group. Counting SIGINT in this process makes such a stray signal
    // visible; under the default action it would end the test program instead.
    struct sigaction count = {}, old = {};
    count.sa_handler = countInterrupt;
    sigemptyset(&count.sa_mask);
    QCOMPARE(::sigaction(SIGINT, &count, &old), 0);
    g_interruptsHere = 0;
    const Run r = runFmreport({QStringLiteral("--help")}, 500);
    // Gives a stray signal time to arrive while the counting handler is still in place.
    QTest::qWait(50);
    ::sigaction(SIGINT, &old, nullptr);
    // The checks come after the old handler is restored, because a failing QCOMPARE returns at
    // once and would leave the counter installed for later tests.
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(int(g_interruptsHere), 0);
}

void TestFmreport::openFailure()
{
    const QString missing = m_dir->filePath(QStringLiteral("no-such-tty"));
    const Run r = runFmreport({QStringLiteral("--dir"), m_dir->path(), QStringLiteral("--port"),
                               missing, QStringLiteral("test")});
    QCOMPARE(r.exitCode, 2);
    // Not even "Connect..." may appear, as the port is opened before any connection is announced.
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QStringLiteral("fmreport: Error opening") + missing +
                              QStringLiteral("!\nplease select other ports.")),
             qPrintable(r.err));
    // The command ends at once, without closing a port it never opened.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("DEBUG.LOG"))));
}

// A program that opened the line without a lock (picocom, a plain open()):
// every command leaves it alone, names the holder and sends nothing.
void TestFmreport::heldPortGetsNothing_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("test") << QStringList{"test"};
    QTest::newRow("detail") << QStringList{"detail", "--name", "Jan", "--z", "1", "5"};
    QTest::newRow("summary") << QStringList{"summary", "--name", "Year", "--z", "1", "5"};
}

// Starts a sleeping child that has the line open, waits until that is visible, runs the command
// and expects a refusal that names the child. The proof that nothing was sent is the simulator's
// own byte count.
void TestFmreport::heldPortGetsNothing()
{
#ifdef Q_OS_LINUX
    QFETCH(QStringList, command);
    QVERIFY(startSim(SimOptions()));
    const QString device = m_sim->devicePath();
    // The holder: a child with the line open on its descriptor 3.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray path = QFile::encodeName(device);
    // The open happens in the child, so this process never holds the line itself. O_NOCTTY keeps
    // the terminal from becoming the child's controlling terminal.
    posix_spawn_file_actions_addopen(&files, 3, path.constData(), O_RDWR | O_NOCTTY, 0);
    // argv takes pointers to writable char, so the words are arrays and not string literals.
    char sleepName[] = "sleep";
    char seconds[] = "300";
    char *argv[] = {sleepName, seconds, nullptr};
    pid_t holder = 0;
    // posix_spawnp() returns the error number itself, so 0 is the value to expect.
    const int spawned = ::posix_spawnp(&holder, "sleep", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    QCOMPARE(spawned, 0);
    const QString fd3 = QStringLiteral("/proc/%1/fd/3").arg(holder);
    // Waits until descriptor 3 of the child links to the device; if the command started earlier,
    // there might be no holder to find yet.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(fd3).symLinkTarget() == device; }, 10000));

    const Run r =
        runFmreport(QStringList{"--dir", m_dir->path(), "--port", device, "--baud", "4"} + command);
    // Figures are taken and the child is killed and reaped before any check, since a failing check
    // would return and leave the sleep running for up to 300 seconds.
    const SimStats heard = m_sim->stats();
    ::kill(holder, SIGKILL); // our own child
    ::waitpid(holder, nullptr, 0);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(
        r.err.contains(QStringLiteral("in use by another program (held by %1 sleep)").arg(holder)),
        qPrintable(r.err));
    QCOMPARE(heard.bytesReceived, int64_t(0));
    QCOMPARE(heard.handshakes, 0);
#else
    QSKIP("other programs' open ports are seen on Linux only");
#endif
}

// TAB, CR or LF in --dir would be stored in the list as its separators: the
// folder is refused with the reason before anything is asked of the register.
void TestFmreport::programFolderTheListCannotHold_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("TAB") << "shop\t1"
                         << "holds a TAB";
    QTest::newRow("CR") << "shop\r1"
                        << "holds a carriage return (CR)";
    QTest::newRow("LF") << "shop\n1"
                        << "holds a line feed (LF)";
}

void TestFmreport::programFolderTheListCannotHold()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QVERIFY(startSim(SimOptions()));
    // Linux allows these characters in a file name, so the refusal has to come from the program
    // and not from the file system.
    const QString dir = m_dir->filePath(folder);
    // Apart from the folder the command line is a complete detail request, so the folder is the
    // only ground for refusing it.
    const Run r = runFmreport({"--dir", dir, "--port", m_sim->devicePath(), "--baud", "4", "detail",
                               "--name", "Jan", "--z", "1", "5"});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY2(!r.out.contains("Saved"), qPrintable(r.out));
    // The refusal must come before the folder is created, not only before the register is asked.
    QVERIFY(!QFileInfo::exists(dir));
    QCOMPARE(m_sim->stats().bytesReceived, int64_t(0));
}

// Another program holds the list's lock: a SIGTERM while the run waits for
// it ends the wait at once (not after its minute), with nothing saved.
void TestFmreport::signalEndsTheWaitForTheList()
{
    QVERIFY(startSim(SimOptions()));
    const QString data = m_dir->filePath("data");
    QVERIFY(QDir().mkpath(data));
    QLockFile holder(data + "/fmList.txt.lock"); // this process: alive all along
    // A timeout of 0 means try once: in a fresh folder nobody else can hold the lock, so waiting
    // would only hide a mistake.
    QVERIFY(holder.tryLock(0));
    // The signal depends on the simulator's count of disconnects, not on a delay. It therefore
    // arrives after the report has been read, whatever the speed of the machine, and not while the
    // line is still in use.
    const ProgramRun p = runProgram(
        QStringLiteral(FMREPORT_PATH),
        {"--dir", m_dir->path(), "--port", m_sim->devicePath(), "--baud", "4", "detail", "--name",
         "Jan", "--z", "1", "5"},
        // The register has been told goodbye: the run now saves, and waits for the list.
        [&] { return m_sim->stats().disconnects >= 1; }, {}, 45000, SIGTERM);
    const QString err = QString::fromLocal8Bit(p.err);
    QCOMPARE(p.status, QProcess::NormalExit);
    QVERIFY2(err.contains("cancelled"), qPrintable(err));
    QVERIFY(p.exitCode != 0);
    // An absent Report folder gives an empty list too, so this holds whether or not the program
    // created the folder.
    QCOMPARE(QDir(m_dir->filePath("Report")).entryList(QDir::Files), QStringList());
}

// An empty outContains or errContains means that stream's text is not searched. 64 is EX_USAGE
// from sysexits.h, the usual status for a wrong command line.
void TestFmreport::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outContains");
    QTest::addColumn<QString>("errContains");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("Exit status") << QString();
    QTest::newRow("no command") << QStringList{} << 64 << QString() << QStringLiteral("no command");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 64 << QString()
                                     << QStringLiteral("unknown command");
    QTest::newRow("bad baud") << QStringList{QStringLiteral("--baud"), QStringLiteral("5"),
                                             QStringLiteral("test")}
                              << 64 << QString() << QStringLiteral("--baud");
    QTest::newRow("test with arguments") << QStringList{QStringLiteral("test"), QStringLiteral("x")}
                                         << 64 << QString() << QStringLiteral("no arguments");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("fmreport ") + programVersion() + QLatin1Char('\n')
                             << QString();
    // Each command has its own options and its own --help.
    QTest::newRow("detail help") << QStringList{QStringLiteral("detail"), QStringLiteral("--help")}
                                 << 0 << QStringLiteral("--retry-count <N>") << QString();
    QTest::newRow("summary -h") << QStringList{QStringLiteral("summary"), QStringLiteral("-h")} << 0
                                << QStringLiteral("Usage: fmreport [OPTIONS] summary --name")
                                << QString();
    QTest::newRow("test help") << QStringList{QStringLiteral("test"), QStringLiteral("--help")} << 0
                               << QStringLiteral("Connection test") << QString();
    // The option exists for detail and summary, but test must not accept it.
    QTest::newRow("option of another command")
        << QStringList{QStringLiteral("test"), QStringLiteral("--name=x")} << 64 << QString()
        << QStringLiteral("fmreport: test: Unknown option 'name'");
    // An option of fmreport itself after the command: the message shows the
    // command line with the option where it belongs.
    QTest::newRow("--port after detail")
        << QStringList{"detail", "--name", "x", "--z", "1", "3", "--port", "/dev/ttyS9"} << 64
        << QString() << "fmreport: detail: --port belongs before the command: fmreport --dir ";
    // The suggested line contains the path of the temporary folder, which is not known here. So
    // one row checks the text before it and a second row, with the same arguments, the text after
    // it.
    QTest::newRow("--port after detail, the line")
        << QStringList{"detail", "--name", "x", "--z", "1", "3", "--port", "/dev/ttyS9"} << 64
        << QString() << " --port /dev/ttyS9 detail --name x --z 1 3\n";
    // No range is given either, yet the misplaced option is what must be reported. In the
    // suggested line it keeps its --baud=4 form.
    QTest::newRow("--baud= after summary")
        << QStringList{"summary", "--baud=4", "--name", "q"} << 64 << QString()
        << "--baud belongs before the command: fmreport --dir ";
    QTest::newRow("--baud= after summary, the line")
        << QStringList{"summary", "--baud=4", "--name", "q"} << 64 << QString()
        << " --baud=4 summary --name q\n";
    QTest::newRow("--read-only after ports")
        << QStringList{"ports", "--read-only"} << 64 << QString() << " --read-only ports\n";
    // The suggested line is meant to be pasted into a shell, so a value with a blank must come
    // back in quotes.
    QTest::newRow("a value with a blank, quoted")
        << QStringList{"test", "--port", "/dev/my tty"} << 64 << QString()
        << " --port '/dev/my tty' test\n";
    QTest::newRow("unknown global option")
        << QStringList{QStringLiteral("--fast"), QStringLiteral("test")} << 64 << QString()
        << QStringLiteral("Unknown option 'fast'");
}

void TestFmreport::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outContains);
    QFETCH(QString, errContains);
    // --dir stands first because it belongs before the command. It keeps each run inside the
    // temporary folder and is also why the suggested lines begin with "fmreport --dir".
    const Run r = runFmreport(QStringList{QStringLiteral("--dir"), m_dir->path()} + args);
    QCOMPARE(r.exitCode, exitCode);
    if (!outContains.isEmpty())
        QVERIFY2(r.out.contains(outContains), qPrintable(r.out));
    if (!errContains.isEmpty())
        QVERIFY2(r.err.contains(errContains), qPrintable(r.err));
    // Help and version are answers, not errors; every error names the program.
    if (exitCode == 0)
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(r.err.startsWith(QStringLiteral("fmreport: ")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestFmreport)
#include "tst_fmreport.moc"
