// fmreport ports and find as a user runs them: simulators on pseudo-terminals
// under a by-id-like folder, a silent line and a line another program holds.
#include "base/Paths.h"
#include "link/PortDiscovery.h"
#include "tests/common/PortHolder.h"
#include "tests/common/RunProgram.h"
#include "tests/common/SimPool.h"
#include "tests/common/TestFiles.h"
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace fm;

// Runs the built fmreport as a child process against simulators and checks its exit codes and
// output, while portsListing calls printPorts in this process with made-up ports. Qt Test calls
// init and cleanup around each test and each data row, so every row starts with a new folder,
// which holds the configuration, links and missing device names, and with no simulators left
// running.
class TestPortsCli : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void portsShowsStableNameAndComEntry();
    void portsListing();
    void find_data();
    void find();
    void findUsage();

private:
    // Passing --dir first makes the program work in this test's folder, so a SYSTEM.CFG written
    // there takes effect.
    ProgramRun fmreport(const QStringList &args)
    {
        return runProgram(QStringLiteral(FMREPORT_PATH),
                          QStringList{QStringLiteral("--dir"), m_dir->path()} + args, {}, {},
                          60000);
    }
    // Declared before m_sims and so destroyed after it: simulators go before the folder their
    // links are in.
    std::unique_ptr<QTemporaryDir> m_dir;
    SimPool m_sims;
};

void TestPortsCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("by-id")));
}

void TestPortsCli::cleanup()
{
    // Runs after a failed test too, so a simulator never outlives its row.
    m_sims.clear();
}

void TestPortsCli::portsShowsStableNameAndComEntry()
{
    EcrSim &s = m_sims.start(false);
    const QString link = m_dir->filePath(QStringLiteral("by-id/usb-SIM_Register_0001-if00"));
    s.setLinkPath(link);
    // The pool hands out a running simulator, so it is restarted to take up the link path. Its
    // device path is read only after that, as a new pseudo-terminal may have another name.
    s.stop();
    QVERIFY(s.start());
    // COM3 names the link, not the device, so the listing shows COM3 only if the entry is matched
    // through the link.
    writeFile(m_dir->filePath(QStringLiteral("SYSTEM.CFG")),
              "[Ports]\r\nCOM3=" + link.toLocal8Bit() + "\r\n");

    const ProgramRun r = fmreport({QStringLiteral("ports"), QStringLiteral("--by-id"),
                                   m_dir->filePath(QStringLiteral("by-id"))});
    QCOMPARE(r.exitCode, 0);
    const QString out = QString::fromLocal8Bit(r.out);
    const QString block = s.devicePath() + QStringLiteral("\n  stable name:   ") + link +
                          QStringLiteral("\n  description:   -\n  manufacturer:  -\n"
                                         "  serial number: -\n  COM entry:     COM3\n");
    // The machine's own ports may be listed too, so the block is searched for and the closing
    // count may be singular or plural.
    QVERIFY2(out.contains(block), qPrintable(out));
    QVERIFY2(out.endsWith(QStringLiteral(" ports\n")) || out.endsWith(QStringLiteral(" port\n")),
             qPrintable(out));
}

// The listing itself, with the machine's own ports out of the picture.
void TestPortsCli::portsListing()
{
    // No --dir applies inside this process. The folder has no SYSTEM.CFG, so the COM1 below comes
    // from the defaults.
    setAppDir(m_dir->path());
    QString text;
    QTextStream out(&text);
    QCOMPARE(printPorts({}, out), int(ExitOk));
    QCOMPARE(text, QStringLiteral("No serial ports found.\n"));

    // The stream appends straight to the string, so no flush is needed, but the first listing has
    // to be emptied out.
    text.clear();
    DetectedPort p;
    p.device = QStringLiteral("/dev/ttyS0"); // COM1 by default
    p.description = QStringLiteral("FT232R USB UART");
    p.manufacturer = QStringLiteral("FTDI");
    p.serialNumber = QStringLiteral("A50285BI");
    QCOMPARE(printPorts({p}, out), int(ExitOk));
    QCOMPARE(text, QStringLiteral("/dev/ttyS0\n"
                                  "  stable name:   -\n"
                                  "  description:   FT232R USB UART\n"
                                  "  manufacturer:  FTDI\n"
                                  "  serial number: A50285BI\n"
                                  "  COM entry:     COM1\n"
                                  "1 port\n"));
}

// One register found gives 0 whatever the other ports do; a silent port and none found gives 1,
// even beside a missing one; 2 is left for when no port could be opened.
void TestPortsCli::find_data()
{
    QTest::addColumn<QStringList>("lines"); // kinds: found, silent, held, missing
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::newRow("found at 38400 beside a silent and a held line")
        << QStringList{"silent", "held", "found"} << 0
        << QStringLiteral("register found on 1 of 3 ports");
    QTest::newRow("only silent lines")
        << QStringList{"silent", "missing"} << 1 << QStringLiteral("no register found on 2 ports");
    QTest::newRow("no port could be opened")
        << QStringList{"held", "missing"} << 2 << QStringLiteral("no register found on 2 ports");
}

void TestPortsCli::find()
{
    QFETCH(QStringList, lines);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    // Lives outside the loop so that the line stays held until fmreport has ended.
    PortHolder holder;
    QStringList args{QStringLiteral("find")};
    QStringList expected;
    for (const QString &kind : lines) {
        // The values for a missing line, replaced below for the other kinds. The text stops at the
        // bracket because only the start of each output line is compared.
        QString device = m_dir->filePath(QStringLiteral("ttyUSB-missing"));
        QString result = QStringLiteral("cannot be opened (");
        if (kind == QLatin1String("found")) {
            // The 2 puts the register at 38400 bit/s, the rate the result has to report.
            device = m_sims.start(false, 2).devicePath();
            result = QStringLiteral("register QRV SIM-1 at 38400 bit/s");
        } else if (kind == QLatin1String("silent")) {
            device = m_sims.start(true).devicePath();
            result = QStringLiteral("no answer");
        } else if (kind == QLatin1String("held")) {
            // This simulator is silent as well, so "busy" rather than "no answer" shows that the
            // holder made the difference.
            EcrSim &s = m_sims.start(true);
            device = s.devicePath();
            QVERIFY(holder.start(QStringLiteral(FMREPORT_PATH), device, s));
#ifdef Q_OS_LINUX
            result = QStringLiteral("busy (held by "); // the holder's PID and name follow
#else
            result = QStringLiteral("busy: another program has it open");
#endif
        }
        args << QStringLiteral("--port") << device;
        expected << device + QStringLiteral(": ") + result;
    }
    // Short waits and a single retry keep the silent lines from slowing the test.
    args << QStringLiteral("--handshake-wait") << QStringLiteral("150")
         << QStringLiteral("--retry-interval") << QStringLiteral("300")
         << QStringLiteral("--retry-count") << QStringLiteral("1");
    const ProgramRun r = fmreport(args);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, exitCode);
    const QStringList out =
        QString::fromLocal8Bit(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per port in the order given, then the summary: three ports make four lines. A
    // mismatch returns here, which keeps out[i] below within range.
    QCOMPARE(out.size(), lines.size() + 1);
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(out[i].startsWith(expected[i]), qPrintable(out[i]));
    QCOMPARE(out.last(), summary);
    // Progress goes to the error stream, one line per port.
    QCOMPARE(QString::fromLocal8Bit(r.err).count(QStringLiteral("Searching ")), lines.size());
}

void TestPortsCli::findUsage()
{
    // An option without its value and a surplus argument both end with the usage status, 64.
    const ProgramRun r = fmreport({QStringLiteral("find"), QStringLiteral("--port")});
    QCOMPARE(r.exitCode, 64);
    const ProgramRun r2 = fmreport({QStringLiteral("ports"), QStringLiteral("extra")});
    QCOMPARE(r2.exitCode, 64);
}

QTEST_GUILESS_MAIN(TestPortsCli)
#include "tst_portscli.moc"
