// fmreport detail|summary as a user runs them: the program against the
// simulator's pseudo-terminal; the report file, the list, the output and the
// exit status.

#include "tests/common/DisconnectsHeard.h"
#include "tests/common/RunProgram.h"
#include "tests/common/TestFiles.h"
#include "tests/common/UploadTestKit.h"

#include "tools/ecrsim/EcrSim.h"
#include "tools/ecrsim/Pty.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built command-line program as a child process against a simulated register on a
// pseudo-terminal, then judges it by exit status, output streams, the files under a temporary
// program directory and the simulator's own counters. Most tests go through one path: start the
// simulator with the wanted options, build the arguments from its device path, run, compare. The
// order matters, since the arguments take the device path from the running simulator. Expected
// report contents are computed from the simulator's memory with the same range. Tests that need
// two processes, a held lock, a file size limit or a closed pipe start the program themselves.
extern char **environ;

using namespace fm;

namespace {

} // namespace

// The slots share only m_dir and m_sim. Qt Test calls init() and cleanup() around each data row,
// not once per function, so a row starts with an empty directory and no simulator and can't lean
// on what an earlier row left behind.
class TestUploadCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Null until startSim() is called and again after cleanup(); base() tests for this, so a test
    // without a simulator still gets a complete command line.
    std::unique_ptr<EcrSim> m_sim;

    // Options must be complete before this call, because the simulator is built from them here. It
    // returns void since QVERIFY2 contains a plain return, which leaves this helper and not the
    // calling test.
    void startSim(const SimOptions &o = SimOptions())
    {
        m_sim = std::make_unique<EcrSim>(o);
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }

    // init() makes only the parent of this directory. A test that plants a list or takes its lock
    // before the run has to create the path first.
    QString progDir() const { return m_dir->filePath("prog"); }
    QString reportPath(const QString &name) const { return progDir() + "/Report/" + name; }

    // Options common to the runs; callers append the command and its own options. The device path
    // is read at the time of the call, so call startSim() first. With no simulator the port names
    // a device that doesn't exist, which is what the "no register" row of failures_data() needs.
    QStringList base() const
    {
        return {"--dir",  progDir(), "--port", m_sim ? m_sim->devicePath() : "/nonexistent/tty",
                "--baud", "4"};
    }

    // Runs fmreport; with interruptAtPage, sends `signal` (Ctrl-C) once the
    // simulator has served that many pages.
    ProgramRun fmreport(const QStringList &args, int interruptAtPage = 0,
                        const QString &stdoutFile = {}, int signal = SIGINT)
    {
        // Stays empty when interruptAtPage is 0, so an ordinary run has no condition on which to
        // send a signal.
        std::function<bool()> interrupt;
        if (interruptAtPage > 0)
            interrupt = [this, interruptAtPage] {
                // Compared with >= because the simulator goes on serving while this is polled: the
                // count may pass the wanted page between two looks, and an equality test could
                // miss it.
                return m_sim->stats().pagesServed >= interruptAtPage;
            };
        return runProgram(QStringLiteral(FMREPORT_PATH), args, interrupt, stdoutFile, 60000,
                          signal);
    }

private slots:
    void init()
    {
        // Assigning the new directory destroys the previous QTemporaryDir, which removes its
        // files; until then the last row's files stay on disc.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // Tests that never call startSim() leave the pointer null, hence the check.
        if (m_sim)
            m_sim->stop();
        // Dropping the simulator also makes base() fall back to the missing device, so no later
        // row can reach the register of an earlier one.
        m_sim.reset();
    }

    void savesReport_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("nameArgs"); // a value after a space or after "="
        // The leading zeros matter: the file is named from the text as typed, cli_0005_25.txt,
        // while the range compared below is the number 5.
        QTest::newRow("detail z") << "detail"
                                  << "--z"
                                  << "0005"
                                  << "25" << QStringList{"--name", "cli"};
        // Covers the other command, the other kind of range and the "=" spelling of --name in one
        // row.
        QTest::newRow("summary date") << "summary"
                                      << "--date"
                                      << "150113"
                                      << "310313" << QStringList{"--name=cli"};
    }
    void savesReport()
    {
        QFETCH(QString, command);
        QFETCH(QString, range);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, nameArgs);
        startSim();
        const ProgramRun r = fmreport(base() << command << nameArgs << range << from << to);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        // A successful run must leave the error stream empty; a stray warning fails here.
        QCOMPARE(r.err, QByteArray());

        const bool detail = command == "detail";
        ReportRange rr;
        // Type 0 selects by Z number, type 1 by date. Dates go in as plain numbers, so "150113"
        // becomes 150113.
        rr.type = range == "--z" ? 0 : 1;
        rr.from = from.toUInt();
        rr.to = to.toUInt();
        // The reference pages come from the simulator's memory, not from the traffic of the run,
        // so a page lost or repeated on the way shows up as a difference in the rows.
        const QList<QByteArray> pages =
            allPages(m_sim->memory(), detail ? ReportKind::Detail : ReportKind::Summary, rr);
        const QList<QByteArray> rows =
            detail ? expectedDetailRows(pages) : expectedSummaryRows(pages);
        const QString name = "cli_" + from + "_" + to + ".txt";
        // Compares whole contents, so line ends and the end of the file count too.
        QCOMPARE(readFile(reportPath(name)), fileOf(rows));

        // Not a terminal: one line per stage, then where the report went.
        const QByteArray expected =
            "Connect...\nCheck ecr status...\nFM Report...\nWaiting\nUpload:\n"
            "Disconnect...\nSaved " +
            QDir::toNativeSeparators(reportPath(name)).toLocal8Bit() + " (" +
            QByteArray::number(pages.size()) + " pages, ";
        // Only the start is compared, up to "pages, "; what follows the page count isn't fixed by
        // this test.
        QVERIFY2(r.out.startsWith(expected), r.out.constData());

        // Listed as the window lists it, and the trace written.
        const QList<QByteArray> list = readFile(progDir() + "/data/fmList.txt").split('\n');
        // Header, one entry and the empty piece after the last line end make three. A list without
        // its final newline would give two.
        QCOMPARE(list.size(), 3);
        // Splitting at "\n" alone leaves the "\r" on each line, so it is part of the expected
        // header.
        QCOMPARE(list[0], QByteArray("cDateTime\tCaption\tFileName\tsType\tcDateTimeISO\r"));
        const QList<QByteArray> fields = list[1].split('\t');
        // The first and last columns hold the time of the entry; they are counted here but their
        // values aren't compared.
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[1], name.toLatin1());
        // The list keeps the path with forward slashes as Qt builds it, while the "Saved" line
        // above shows native separators.
        QCOMPARE(fields[2], reportPath(name).toLocal8Bit());
        QCOMPARE(fields[3], QByteArray(detail ? "Detail" : "Summary"));
        QVERIFY(readFile(progDir() + "/DEBUG.LOG").contains("Receive data"));

        // Again as either kind of report, under any letter case: left alone
        // (Detail and Summary of one name and range share the file), unless
        // --replace is given; then one list entry.
        const QByteArray before = readFile(reportPath(name));
        // The kind already on disc, not the one now being asked for: in the "detail" row all four
        // refusals must say Detail, including those for a summary.
        const QString kind = detail ? "Detail" : "Summary";
        // Two commands times two spellings of the name give four runs, each of which must end with
        // 8, the status for a report that already exists.
        for (const QString &c : {command, QString(detail ? "summary" : "detail")}) {
            for (const QString &n : {QString("cli"), QString("CLI")}) {
                const ProgramRun refused =
                    fmreport(base() << c << "--name" << n << range << from << to);
                QCOMPARE(refused.exitCode, 8);
                QVERIFY2(refused.err.contains(("is a " + kind + " report already").toUtf8()),
                         refused.err.constData());
                QVERIFY2(refused.err.contains("--replace"), refused.err.constData());
            }
        }
        // Five runs have been made by now and only the first may have sent a report request, so
        // the refusal has to come before the register is asked.
        QCOMPARE(m_sim->stats().requestsByKind.value(SimRequest::Report), 1); // never asked
        QCOMPARE(readFile(reportPath(name)), before);
        // Here --replace follows the two range values, so this also shows that an option is
        // accepted after them.
        const ProgramRun again = fmreport(base() << command << "--name"
                                                 << "cli" << range << from << to << "--replace");
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.startsWith(("Replacing a " + kind + " report: ").toUtf8()),
                 again.out.constData());
        // One entry holds the name twice, as the caption and at the end of the path. A second
        // entry for the same report would make the count 4.
        QCOMPARE(readFile(progDir() + "/data/fmList.txt").count(name.toLatin1()), 2);
    }

    // Two runs at once saving one report name (or names the list takes for
    // one, differing in letter case), each from a slow register of its own so
    // both are past the early check before either saves: one saves it, the
    // other is refused and changes nothing.
    void twoRunsOneName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("same name") << "same"
                                   << "same";
        QTest::newRow("names differing in case") << "Jan"
                                                 << "JAN";
    }
    void twoRunsOneName()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        SimOptions o;
        o.thinkMs = 20;
        // Each program needs a device of its own, so m_sim isn't used. Both simulators are
        // declared before the processes: if a check returns early, the QProcess objects are
        // destroyed first, which ends their programs while the devices still exist.
        EcrSim detailSim(o);
        EcrSim summarySim(o);
        QVERIFY(detailSim.start());
        QVERIFY(summarySim.start());
        // Stands in for base(), which knows only the device of m_sim and would give both runs the
        // same port.
        const auto args = [this](EcrSim &sim, const QString &command, const QString &name) {
            return QStringList{"--dir",  progDir(), "--port", sim.devicePath(),
                               "--baud", "4",       command,  "--name",
                               name,     "--z",     "1",      "20"};
        };
        QProcess detail;
        QProcess summary;
        detail.start(FMREPORT_PATH, args(detailSim, "detail", first));
        summary.start(FMREPORT_PATH, args(summarySim, "summary", second));
        // Both programs are already running, so waiting for them one after the other doesn't put
        // them in sequence.
        QVERIFY(detail.waitForFinished(60000));
        QVERIFY(summary.waitForFinished(60000));
        const QList<int> codes{detail.exitCode(), summary.exitCode()};
        const QByteArray errors = detail.readAllStandardError() + summary.readAllStandardError();
        // Either run may win, so the test asks for one 0 and one 8 without saying which; what
        // follows is worked out from the winner.
        QVERIFY2(codes.count(0) == 1 && codes.count(8) == 1, errors.constData());
        QVERIFY2(errors.contains("--replace"), errors.constData());

        // The one saved is the one listed, once; nothing of the other is left.
        const bool detailSaved = detail.exitCode() == 0;
        // The winner's own spelling is expected: Jan_1_20.txt if the detail run saved,
        // JAN_1_20.txt if the summary did.
        const QString savedName = (detailSaved ? first : second) + "_1_20.txt";
        const QByteArray list = readFile(progDir() + "/data/fmList.txt");
        QCOMPARE(list.count("\r\n"), 2); // the header and one entry
        QVERIFY2(list.contains(savedName.toLatin1() + "\t"), list.constData());
        // The kind in the entry must belong to the run that saved, which would catch a loser that
        // overwrote the entry but not the file.
        QVERIFY2(list.contains(detailSaved ? "\tDetail" : "\tSummary"), list.constData());
        // The listing must hold this one file exactly, so a temporary file left by the refused run
        // fails the test as well.
        QCOMPARE(QDir(progDir() + "/Report").entryList(QDir::Files), QStringList{savedName});
        ReportRange range;
        range.type = 0;
        range.from = 1;
        range.to = 20;
        // Read from the winner's simulator and as the winner's kind, so the contents can't be a
        // mixture of both runs.
        const QList<QByteArray> pages =
            detailSaved ? allPages(detailSim.memory(), ReportKind::Detail, range)
                        : allPages(summarySim.memory(), ReportKind::Summary, range);
        QCOMPARE(readFile(reportPath(savedName)),
                 fileOf(detailSaved ? expectedDetailRows(pages) : expectedSummaryRows(pages)));
    }

    // [Text] CodePage names how captions are stored in the list.
    void listInConfiguredCodePage_data()
    {
        QTest::addColumn<QByteArray>("cfg");
        QTest::addColumn<QByteArray>("codePage");
        QTest::newRow("default") << QByteArray() << QByteArray("windows-1253");
        QTest::newRow("UTF-8") << QByteArray("[Text]\r\nCodePage=UTF-8\r\n") << QByteArray("UTF-8");
    }
    void listInConfiguredCodePage()
    {
        QFETCH(QByteArray, cfg);
        QFETCH(QByteArray, codePage);
        // Written before the program starts, as the run is expected to take the code page from
        // this file.
        writeFile(progDir() + "/SYSTEM.CFG", cfg);
        startSim();
        // Greek letters tell the two encodings apart: these seven take 7 bytes in windows-1253 and
        // 14 in UTF-8. An ASCII name would be the same bytes in both and prove nothing.
        const QString name = QString::fromUtf8("Αναφορά");
        const ProgramRun r = fmreport(base() << "detail"
                                             << "--name" << name << "--z"
                                             << "1"
                                             << "2");
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> list = readFile(progDir() + "/data/fmList.txt").split('\n');
        QCOMPARE(list.size(), 3);
        const QList<QByteArray> fields = list[1].split('\t');
        QCOMPARE(fields.size(), 5);
        QStringEncoder encode(codePage.constData());
        // QStringEncoder returns a lazy result; wrapping it in QByteArray does the conversion and
        // gives QCOMPARE two values of one type.
        QCOMPARE(fields[1], QByteArray(encode(name + "_1_2.txt")));
    }

    void readOnly_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("optionFirst");
        // The two open rows differ only in where --read-only stands, before the command or after
        // the range, and must behave alike.
        QTest::newRow("memory open") << false << true;
        QTest::newRow("memory open, option after") << false << false;
        QTest::newRow("memory closed") << true << true;
    }
    void readOnly()
    {
        QFETCH(bool, closed);
        QFETCH(bool, optionFirst);
        SimOptions o;
        o.memoryClosed = closed;
        startSim(o);
        QStringList args = base();
        if (optionFirst)
            args << "--read-only";
        args << "summary"
             << "--name"
             << "ro"
             << "--z"
             << "1"
             << "3";
        if (!optionFirst)
            args << "--read-only";
        const ProgramRun r = fmreport(args);
        const SimStats s = m_sim->stats();
        if (closed) {
            QCOMPARE(r.exitCode, 0);
            // The mode is the character '2' widened to 16 bits, so the expected value is 50 and
            // not the number 2.
            QCOMPARE(s.lastReadMode, uint16_t('2'));
        } else {
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err, QByteArray("fmreport: PAMI?? FISKALNA NIE ZAMKNI?TA.\n"));
            // With the memory open, the run must stop before it asks for a report; the count shows
            // that none was requested.
            QCOMPARE(s.requestsByKind.value(SimRequest::Report), 0);
            VERIFY_DISCONNECTS(s.endCodes, 1, 4);
            QVERIFY(!QFile::exists(reportPath("ro_1_3.txt")));
        }
    }

    // Every failure: its text on the error stream (then, for a refusal, what
    // was refused), a non-zero status, no file.
    void failures_data()
    {
        // A small code that failures() takes apart: "none" starts no simulator, "refuse" makes it
        // turn reports down with code 7, "drop X" leaves requests matching X unanswered, and
        // "blocked" puts an obstacle where the report should go.
        QTest::addColumn<QString>("sim");
        // Must begin with the range option and its two values, since failures() builds the file
        // name from items 1 and 2. Further options go after them.
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        const QStringList z{"--z", "1", "5"};
        QTest::newRow("refused")
            << "refuse" << z << 1
            << QByteArray("fmreport: FM Report\n"
                          "fmreport: the register refused the report of Z 1 to 5 (its code 7)\n");
        QTest::newRow("refused, by date")
            << "refuse" << QStringList{"--date", "010126", "150126"} << 1
            << QByteArray("fmreport: FM Report\nfmreport: the register refused the report of "
                          "dates 010126 to 150126 (its code 7)\n");
        // The short interval and single retry let the row reach its failure quickly; the silence
        // has to outlast that retry.
        QTest::newRow("page fails")
            << "drop page:2" << (z + QStringList{"--retry-interval", "100", "--retry-count", "1"})
            << 1 << QByteArray("fmreport: FM Report...Error\n");
        QTest::newRow("status fails")
            << "drop status" << (z + QStringList{"--retry-interval", "100", "--retry-count", "0"})
            << 1 << QByteArray("fmreport: Check ecr status...Error\n");
        // The expected text is compared as a prefix, so the rest of the message, after "Error
        // opening", is left free. For "save fails" the prefix is barely more than the program
        // name, and status 3 carries the test.
        QTest::newRow("no register") << "none" << z << 2 << QByteArray("fmreport: Error opening");
        QTest::newRow("save fails") << "blocked" << z << 3 << QByteArray("fmreport: ");
    }
    void failures()
    {
        QFETCH(QString, sim);
        QFETCH(QStringList, extra);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, err);
        if (sim != "none") {
            SimOptions o;
            if (sim == "refuse") {
                o.refuseReports = true;
                o.refuseCode = 7;
            } else if (sim.startsWith("drop")) {
                // The rule must be in the options before startSim() is called.
                SimFaultRule rule;
                rule.fault = SimFault::Drop;
                // mid(5) cuts off "drop " with its space, so "drop page:2" is parsed as "page:2".
                QVERIFY(SimSelector::parse(sim.mid(5), &rule.when));
                o.faults << rule;
            }
            startSim(o);
        }
        // The file the range names: f_FROM_TO.txt.
        const QString file = QStringLiteral("f_%1_%2.txt").arg(extra.at(1), extra.at(2));
        // Makes a directory at the report's own path, with a subdirectory in it. A file can't be
        // renamed over a directory, and a directory that isn't empty can't simply be removed, so
        // saving has to fail.
        if (sim == "blocked")
            QVERIFY(QDir().mkpath(reportPath(file) + "/x"));
        const ProgramRun r = fmreport(base() << "detail"
                                             << "--name"
                                             << "f" << extra);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.startsWith(err), r.err.constData());
        // Asks for a file, not mere existence: in the "blocked" row the directory made above is
        // still there.
        QVERIFY(!QFileInfo(reportPath(file)).isFile());
        // A run that fails early may never have created the list, and then there is nothing to
        // search.
        if (QFile::exists(progDir() + "/data/fmList.txt"))
            QVERIFY(!readFile(progDir() + "/data/fmList.txt").contains(file.toLatin1()));
    }

    // The report is saved but the list cannot take it (the disc fills in
    // between): not "Saved" and 0, but a status of its own and why.
    void listNotWritten()
    {
        startSim();
        QVERIFY(QDir().mkpath(progDir() + "/data"));
        // This header has four columns, without the cDateTimeISO that savesReport() finds in a
        // newly made list.
        QByteArray list = "cDateTime\tCaption\tFileName\tsType\r\n";
        // Each entry takes 24 bytes plus the digits of its number, so 800 of them and the header
        // come to 21,524 bytes, well over the limit of 16,384 set below.
        for (int i = 0; i < 800; ++i)
            list += QByteArray("\tr") + QByteArray::number(i) + ".txt\t/x/r.txt\tDetail\r\n";
        QFile f(progDir() + "/data/fmList.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(list);
        // Closing flushes the list to disc before the program reads it.
        f.close();
        // No file of the run may grow past 16 KiB: the report (under 1 KiB)
        // fits, the longer list does not.
        const ProgramRun r = runProgram("/bin/bash", QStringList{"-c",
                                                                 "trap '' XFSZ; ulimit -f 16; "
                                                                 "exec \"$0\" \"$@\"",
                                                                 FMREPORT_PATH}
                                                         << base() << "detail"
                                                         << "--name"
                                                         << "full"
                                                         << "--z"
                                                         << "1"
                                                         << "5");
        // The shell ignores XFSZ, and an ignored signal stays ignored across exec. A write past
        // the limit therefore returns an error to the program instead of killing it, and since
        // exec replaces the shell, the status seen here is the program's own.
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 4);
        QVERIFY(QFileInfo(reportPath("full_1_5.txt")).isFile());
        QVERIFY2(r.err.contains("full_1_5.txt was saved but is not in the report list"),
                 r.err.constData());
        // Said once, with the path and the system's reason.
        QVERIFY2(r.err.count("fmList.txt") == 1 && r.err.count("\n") == 1, r.err.constData());
        // The system's text for EFBIG, the error a write gets at the file size limit.
        QVERIFY2(r.err.contains("data/fmList.txt: File too large"), r.err.constData());
        QVERIFY(!r.out.contains("Saved"));
        // The old list must survive byte for byte: a failed update may neither cut it short nor
        // leave part of the new one.
        QCOMPARE(readFile(progDir() + "/data/fmList.txt"), list);
    }

    // Ctrl-C, a polite kill and the terminal closing all cancel cleanly: the
    // register gets its goodbye and DEBUG.LOG is written.
    void ctrlCCancels_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        // 130 is 128 plus 2, the number of SIGINT, as shells report it, and 129 below is 128 plus
        // 1 for SIGHUP. SIGTERM doesn't follow the rule: it is expected to give 130 as well, not
        // 143.
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 130;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    }
    void ctrlCCancels()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        SimOptions o;
        // A pause per answer and a range of 400 keep the run going long enough for the signal,
        // sent after three pages, to land in the middle of it.
        o.thinkMs = 10;
        startSim(o);
        const ProgramRun r = fmreport(base() << "summary"
                                             << "--name"
                                             << "c"
                                             << "--z"
                                             << "1"
                                             << "400",
                                      3, {}, signal);
        // A program killed by the signal would show as CrashExit, so a normal exit proves that it
        // caught the signal and ended by itself.
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY(!QFile::exists(reportPath("c_1_400.txt")));
        VERIFY_DISCONNECTS(m_sim->stats().endCodes, 1, 1);
        QVERIFY(!r.err.contains("Error")); // a closed progress window shows no error
        QVERIFY(QFile::exists(progDir() + "/DEBUG.LOG"));
    }

    // An unknown code page in the settings is named once, with the file and
    // what is used instead; the report is read all the same.
    void unknownCodePageIsSaidOnce()
    {
        startSim();
        writeFile(progDir() + "/SYSTEM.CFG", "[Text]\r\nCodePage=klingon-9\r\n");
        const ProgramRun r = fmreport(base() << "detail"
                                             << "--name"
                                             << "cp"
                                             << "--z"
                                             << "1"
                                             << "3");
        // The bad setting is only a warning, so the status stays 0 although the error stream isn't
        // empty.
        QCOMPARE(r.exitCode, 0);
        const QByteArray note = "fmreport: " + QFile::encodeName(progDir()) +
                                "/SYSTEM.CFG: [Text] CodePage=klingon-9 is not a code page this "
                                "system can convert; windows-1253 is used instead.\n";
        // Compares the whole stream, which is how "once" is tested: a second copy of the note
        // would fail.
        QCOMPARE(r.err, note);
        QVERIFY(QFileInfo(reportPath("cp_1_3.txt")).isFile());
    }

    // A register that falls silent: every retry is one line as it happens,
    // then the report goes on.
    void retriesArePrinted()
    {
        SimOptions o;
        SimFaultRule rule;
        rule.fault = SimFault::Drop;
        // Page 2 goes unanswered three times: the first request and retries 1 and 2. Retry 3 gets
        // through, so three retry lines are printed and the limit of 4 isn't reached.
        QVERIFY(SimSelector::parse("page:2*3", &rule.when));
        o.faults << rule;
        startSim(o);
        const ProgramRun r = fmreport(base() << "detail"
                                             << "--name"
                                             << "r"
                                             << "--z"
                                             << "1"
                                             << "20"
                                             << "--retry-interval"
                                             << "300"
                                             << "--retry-count"
                                             << "4");
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.split('\n');
        QList<QByteArray> retries;
        for (const QByteArray &line : lines)
            if (line.contains("retry"))
                retries << line;
        // The inner parentheses are needed, since the preprocessor would otherwise take the commas
        // inside the braces as separating macro arguments.
        QCOMPARE(retries, (QList<QByteArray>{"page 2: no answer, retry 1 of 4",
                                             "page 2: no answer, retry 2 of 4",
                                             "page 2: no answer, retry 3 of 4"}));
        QVERIFY(QFileInfo(reportPath("r_1_20.txt")).isFile());
    }

    // Another program holds the list when the report is saved: the command
    // says it waits, and lists the report once the lock is let go.
    void waitsForTheListSaying()
    {
        startSim();
        // QLockFile creates its file in this directory, so the directory must exist before
        // tryLock().
        QVERIFY(QDir().mkpath(progDir() + "/data"));
        // The name has to be the list's path plus ".lock", the one the program locks; under
        // another name it would never have to wait.
        QLockFile held(progDir() + "/data/fmList.txt.lock");
        QVERIFY(held.tryLock(0));
        QProcess p;
        // Started directly instead of through fmreport(), because the test must act while the
        // program is still running.
        p.start(FMREPORT_PATH, base() << "detail"
                                      << "--name"
                                      << "w"
                                      << "--z"
                                      << "1"
                                      << "2");
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QElapsedTimer guard; // against a hang only
        guard.start();
        // Ends when the message appears, when the program stops, or after 50 seconds; the check
        // after the loop tells success from the other two.
        while (!out.contains("Waiting for the report list") && p.state() == QProcess::Running &&
               guard.elapsed() < 50000) {
            // No event loop runs here, so this call is what moves the output along and keeps
            // p.state() up to date.
            p.waitForReadyRead(100);
            // Gathered up, because the message may arrive in several pieces.
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains("Waiting for the report list (another program holds it)..."),
                 out.constData());
        // Only now can the program take the lock, so "Saved" and the entry checked below must come
        // after the wait.
        held.unlock();
        QVERIFY(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains("Saved "), out.constData());
        QVERIFY(readFile(progDir() + "/data/fmList.txt").contains("w_1_2.txt"));
    }

    // Ctrl-C while the report waits for the list: one outcome. The run is
    // cancelled, nothing is saved or listed, even once the lock is let go.
    void ctrlCWhileWaitingForTheList()
    {
        startSim();
        QVERIFY(QDir().mkpath(progDir() + "/data"));
        QLockFile held(progDir() + "/data/fmList.txt.lock");
        QVERIFY(held.tryLock(0));
        QProcess p;
        p.start(FMREPORT_PATH, base() << "detail"
                                      << "--name"
                                      << "k"
                                      << "--z"
                                      << "1"
                                      << "2");
        QVERIFY(p.waitForStarted());
        QByteArray out;
        QElapsedTimer guard; // against a hang only
        guard.start();
        while (!out.contains("Waiting for the report list") && p.state() == QProcess::Running &&
               guard.elapsed() < 50000) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains("Waiting for the report list"), out.constData());
        // Sent only after the waiting message has been seen; any earlier and the signal might
        // interrupt the upload, which ctrlCCancels() covers.
        QVERIFY(signalChild(p, SIGINT));
        // The lock goes once the program has taken the signal in.
        p.setReadChannel(QProcess::StandardError);
        // waitForReadyRead() watches the current read channel only, so without the switch to the
        // error stream the loop below wouldn't wake for the text it is waiting for.
        QByteArray err;
        // The timer still runs from the first loop, so both loops together share the 50 seconds.
        while (!err.contains("cancelled") && p.state() == QProcess::Running &&
               guard.elapsed() < 50000) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        // Released any sooner, the program might get the lock and save before it had dealt with
        // the signal, and the outcome would depend on timing.
        held.unlock();
        QVERIFY(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        err += p.readAllStandardError();
        QVERIFY2(p.exitCode() == 130, (out + err).constData());
        QVERIFY2(err.contains("cancelled"), err.constData());
        QVERIFY2(!out.contains("Saved"), out.constData());
        // Checked after the program has ended with the lock free, so a report saved late would be
        // noticed.
        QVERIFY(!QFileInfo::exists(reportPath("k_1_2.txt")));
        QVERIFY(!readFile(progDir() + "/data/fmList.txt").contains("k_1_2.txt"));
    }

    // Output into a pipe nobody reads any more (`fmreport ... | head -1`):
    // the closed stream costs nothing, the report is saved and listed.
    void closedOutputStillSaves()
    {
        startSim();
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        ::close(fds[0]); // the reader is gone before the first line
        // Owns the bytes that argv will point into, so it must stay alive and unchanged until the
        // program has been spawned.
        QList<QByteArray> args{FMREPORT_PATH};
        const QStringList words = base() << "detail"
                                         << "--name"
                                         << "p"
                                         << "--z"
                                         << "1"
                                         << "3";
        for (const QString &a : words)
            args << a.toLocal8Bit();
        std::vector<char *> argv;
        // Taken by reference: data() on a copy would leave a pointer to memory freed at the end of
        // each pass.
        for (QByteArray &a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Only standard output goes to the broken pipe; the error stream is inherited from the
        // test.
        posix_spawn_file_actions_adddup2(&files, fds[1], STDOUT_FILENO);
        // As a shell starts it: SIGPIPE with its default action.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        // An ignored SIGPIPE would be inherited by the child and hide the case under test. With
        // the default action restored, a program that does nothing about it dies at its first
        // write to the pipe.
        posix_spawnattr_setsigdefault(&attr, &pipeOnly);
        // The signal set above has no effect without this flag.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        ::close(fds[1]);
        // posix_spawn returns the error number itself. The result is checked only after the
        // attributes and the pipe are released, so a failure here leaves nothing open; pid is
        // valid only past this point.
        QCOMPARE(spawned, 0);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        // Death by SIGPIPE would show here as a signal, while an ordinary failure shows in the
        // exit status checked next.
        QVERIFY2(WIFEXITED(status),
                 qPrintable(QString("ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(QFileInfo(reportPath("p_1_3.txt")).isFile());
        QVERIFY(readFile(progDir() + "/data/fmList.txt").contains("p_1_3.txt"));
        QVERIFY(QFile::exists(progDir() + "/DEBUG.LOG"));
    }

    // Each row is a command line that must be refused for its form alone, together with a part of
    // the reason given. usage() puts the common options and "detail" in front.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("why");
        QTest::newRow("no name") << QStringList{"--z", "1", "2"} << QByteArray("--name is missing");
        // A name of spaces alone counts as no name at all.
        QTest::newRow("blank name")
            << QStringList{"--name", "  ", "--z", "1", "2"} << QByteArray("--name is missing");
        QTest::newRow("no range") << QStringList{"--name", "a"} << QByteArray("give a range");
        QTest::newRow("two ranges")
            << QStringList{"--name", "a", "--z", "1", "2", "--date", "010113", "020113"}
            << QByteArray("give one range");
        QTest::newRow("z not digits")
            << QStringList{"--name", "a", "--z", "1", "x"} << QByteArray("--z takes");
        // Five digits are too many, while the four of "0005" pass in savesReport().
        QTest::newRow("z too long")
            << QStringList{"--name", "a", "--z", "1", "12345"} << QByteArray("--z takes");
        // The first date has five digits where accepted dates have six, as when a leading zero is
        // forgotten.
        QTest::newRow("date short") << QStringList{"--name", "a", "--date", "10113", "020113"}
                                    << QByteArray("--date takes");
        // A name becomes part of a file name under Report, so one that could lead out of that
        // directory is refused.
        QTest::newRow("path in name")
            << QStringList{"--name", "../a", "--z", "1", "2"} << QByteArray("--name must not");
        QTest::newRow("dot name") << QStringList{"--name", "..", "--z", "1", "2"}
                                  << QByteArray("--name must not");
        // Not in the list's code page (windows-1253): the entry would name no file.
        QTest::newRow("CJK name") << QStringList{"--name", "\u5831\u544a", "--z", "1", "2"}
                                  << QByteArray("code page windows-1253 cannot hold");
        // This character lies outside the 16-bit range, so a QString holds it as a surrogate pair.
        QTest::newRow("emoji name") << QStringList{"--name", "a\U0001F600", "--z", "1", "2"}
                                    << QByteArray("code page windows-1253 cannot hold");
        // Both letters exist in Latin-1 but not in windows-1253, so a check that only asked
        // whether each character fits in one byte would let them through.
        QTest::newRow("thorn and y diaeresis")
            << QStringList{"--name", "\u00FF\u00FE", "--z", "1", "2"}
            << QByteArray("code page windows-1253 cannot hold");
        QTest::newRow("unknown") << QStringList{"--name", "a", "--z", "1", "2", "--fast"}
                                 << QByteArray("Unknown option 'fast'");
        // --z takes two values, so the 3 is left over and has to be reported instead of ignored.
        QTest::newRow("third number")
            << QStringList{"--name", "a", "--z", "1", "2", "3"} << QByteArray("unexpected \"3\"");
        QTest::newRow("name without value")
            << QStringList{"--z", "1", "2", "--name"} << QByteArray("Missing value after '--name'");
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, why);
        // Started although no run should use it: with a working device on offer, the port count
        // below means something.
        startSim();
        const ProgramRun r = fmreport(base() << "detail" << args);
        // 64 is EX_USAGE, the customary status for a wrong command line.
        QCOMPARE(r.exitCode, 64);
        QVERIFY2(r.err.startsWith("fmreport: detail: "), r.err.constData());
        QVERIFY2(r.err.contains(why), r.err.constData());
        // Arguments must be checked before the port is touched, so a mistyped command never
        // reaches the register.
        QCOMPARE(m_sim->stats().portOpens, 0);
    }

    // On a terminal the stage and the page counter share one line.
    void progressLineOnTerminal()
    {
        startSim();
        // A second pseudo-terminal, apart from the simulator's, which plays the user's screen; the
        // program gets its slave side as standard output.
        Pty tty;
        QString error;
        QVERIFY2(tty.open(&error), qPrintable(error));
        const ProgramRun r = fmreport(base() << "detail"
                                             << "--name"
                                             << "t"
                                             << "--z"
                                             << "1"
                                             << "12",
                                      0, tty.slavePath());
        // Nothing reads the master side while the program runs, so all its output has to fit in
        // the terminal's buffer. A much longer range could leave the program blocked on a write.
        QCOMPARE(r.exitCode, 0);
        QByteArray shown;
        const int flags = fcntl(tty.masterFd(), F_GETFL);
        // Without O_NONBLOCK the loop below could hang once the buffer is empty; with it read()
        // returns -1 and the loop ends.
        fcntl(tty.masterFd(), F_SETFL, flags | O_NONBLOCK);
        char buf[4096];
        for (ssize_t n; (n = ::read(tty.masterFd(), buf, sizeof buf)) > 0;)
            shown.append(buf, int(n));
        // "\r" goes back to the start of the line and "\x1b[K" clears to its end, so a short text
        // leaves no remains of a longer one before it.
        QVERIFY2(shown.contains("\rConnect...\x1b[K"), shown.constData());
        QVERIFY(shown.contains("\rWaiting page 1\x1b[K"));
        QVERIFY(shown.contains("\rUpload: page 2\x1b[K"));
        QVERIFY(shown.contains("\rDisconnect...\x1b[K"));
        QVERIFY(shown.contains("Saved "));
        // A line break before "Upload:" belongs to the output for pipes and files, as
        // savesReport() expects it; on a terminal it would mean the stages no longer share a line.
        QVERIFY(!shown.contains("\nUpload:"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUploadCli)
#include "tst_uploadcli.moc"
