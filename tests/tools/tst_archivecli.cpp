// fmreport archive on image files: what it prints and its exit statuses, run
// as a program; a read-back that fails (a test hook) run in-process.
#include "archive/DiscRecorder.h"
#include "tests/archive/IsoContents.h"
#include "tools/fmreport/Cli.h"

#include "tests/common/RunProgram.h"
#include "tests/common/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The slots run in the order they are declared and share one folder, so the configuration and
// first.iso made early are still there later. Sources go into subfolders of their own (r, e, d, n,
// v), which keeps one test from rewriting another's files.
class TstArchiveCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

    QString writeFile(const QString &name, const QByteArray &data)
    {
        return fm::writeFile(m_tmp.filePath(name), data);
    }

    // The two negative values cannot be mistaken for an expected exit code: -1 is a Run not yet
    // filled in, -2 a program that did not end normally.
    struct Run
    {
        int status = -1;
        QString out, err;
    };

    // Runs the built program with --dir pointing at the temporary folder, so it reads the
    // SYSTEM.CFG written by writeConfig. The caller's arguments follow, beginning with the command
    // word.
    Run fmreport(const QStringList &args)
    {
        const fm::ProgramRun p = fm::runProgram(QStringLiteral(FMREPORT_PATH),
                                                QStringList{"--dir", m_tmp.path()} + args);
        Run r;
        r.status = p.status == QProcess::NormalExit ? p.exitCode : -2;
        r.out = QString::fromLocal8Bit(p.out);
        r.err = QString::fromLocal8Bit(p.err);
        return r;
    }

    // Adds the section header itself; callers pass the key lines alone, each with its CRLF.
    void writeConfig(const QByteArray &burner)
    {
        fm::writeFile(m_tmp.filePath("SYSTEM.CFG"), "[Burner]\r\n" + burner);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // The drive is given by a bare file name. The tests below expect it resolved against the
        // --dir folder, as stdio: and the full path of first.iso.
        writeConfig("ScanDrives=0\r\nDrive1=first.iso\r\n");
    }

    // Two runs into the configured drive, then --list: the second session
    // holds both runs' files, a re-saved report replaces its earlier copy.
    void recordsVerifiesAndLists()
    {
        const QString a = writeFile("r/Z0001.txt", "first\n");
        const QString b = writeFile("r/Z0002.txt", QByteArray(40000, 'b'));
        Run r = fmreport({"archive", a, b});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        const QString image = m_tmp.filePath("first.iso");
        // The whole output is compared, so wording and order of the lines count. The byte total is
        // 6 for "first" with its newline plus 40000, hence 40006.
        QCOMPARE(r.out, QStringLiteral("Recording 2 file(s) into stdio:%1\n"
                                       "Finalizing the session\n"
                                       "Verify Z0001.txt ... OK\n"
                                       "Verify Z0002.txt ... OK\n"
                                       "Verify: 2 of 2 files read back and equal to their "
                                       "sources (40006 bytes)\n"
                                       "Done: session written and verified\n")
                            .arg(image));

        // The same path gets new contents of 12 bytes, the size the listing below must show for
        // Z0001.txt.
        writeFile("r/Z0001.txt", "saved again\n");
        r = fmreport({"archive", "--drive", "first.iso", a});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("Verify Z0001.txt ... OK\n"));
        const auto files = isotest::files(image);
        QCOMPARE(files.value("Z0001.txt"), QByteArray("saved again\n"));
        // Z0002.txt was not given to the second run, so finding it here shows that the second
        // session carries over the files of the first.
        QCOMPARE(files.value("Z0002.txt").size(), 40000);

        // The image is named here with its stdio: prefix, above by a bare name and below by a
        // plain path; the three forms must reach the same file.
        r = fmreport({"archive", "--list", "--drive", "stdio:" + image});
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        // One line for the drive, two for the sessions, one heading and two files make six. Empty
        // parts are skipped because the text after the last newline would otherwise count as a
        // seventh.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(0), "Drive stdio:" + image + ": 2 session(s)");
        // The start blocks are read from the image itself, so the listing is checked against the
        // disc structure and not against numbers fixed in the test.
        const QList<quint32> starts = isotest::sessions(image);
        QCOMPARE(starts.size(), 2);
        QVERIFY(lines.at(1).startsWith(
            QStringLiteral("Session 1  start block %1  ").arg(starts.at(0))));
        QVERIFY(lines.at(2).startsWith(
            QStringLiteral("Session 2  start block %1  ").arg(starts.at(1))));
        QCOMPARE(lines.mid(3), QStringList({"Files in session 2:", "  Z0001.txt  12 bytes",
                                            "  Z0002.txt  40000 bytes"}));

        r = fmreport({"archive", "--no-verify", "--drive", image, writeFile("r/Z0003.txt", "3")});
        QCOMPARE(r.status, 0);
        QVERIFY(!r.out.contains("Verify Z0003.txt"));
        QVERIFY(r.out.endsWith("Done: session written, not verified\n"));
    }

    // Runs before the rows are tested, so the files written here exist by then. Each row gives the
    // arguments, the exit status and a piece of text that must occur on the error stream.
    void exitStatuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // on the error stream
        const QString ok = writeFile("e/ok.txt", "ok");
        QTest::newRow("no files") << QStringList{"archive"} << 64 << "takes FILE...";
        QTest::newRow("--list with files")
            << QStringList{"archive", "--list", ok} << 64 << "--list takes no FILE";
        QTest::newRow("unknown option")
            << QStringList{"archive", "--fast", ok} << 64 << "Unknown option";
        // A good file comes first, so this also shows that one missing file stops the run before
        // the others are recorded.
        QTest::newRow("missing file") << QStringList{"archive", ok, m_tmp.filePath("e/gone.txt")}
                                      << 3 << "e/gone.txt does not exist";
        QTest::newRow("a folder") << QStringList{"archive", m_tmp.filePath("e")} << 3
                                  << "/e is a folder";
        // Files are recorded under their bare names, so equal names from different folders collide
        // although the paths differ.
        const QString first = writeFile("e/a/extra.txt", "a");
        const QString second = writeFile("e/b/extra.txt", "b");
        QTest::newRow("two files of one name")
            << QStringList{"archive", first, second} << 64
            << first + " and " + second + " would both be recorded as extra.txt";
        const QString upper = writeFile("e/c/EXTRA.txt", "c");
        QTest::newRow("two names differing in case")
            << QStringList{"archive", first, upper} << 64
            << first + " and " + upper + " would be recorded as extra.txt and EXTRA.txt";
        QTest::newRow("drive folder missing")
            << QStringList{"archive", "--drive", m_tmp.filePath("no/such/x.iso"), ok} << 5
            << "no/such does not exist";
        QTest::newRow("list on a missing folder")
            << QStringList{"archive", "--list", "--drive", m_tmp.filePath("no/x.iso")} << 5
            << "does not exist";
        QTest::newRow("list on a mistyped image")
            << QStringList{"archive", "--list", "--drive", m_tmp.filePath("e/typo.iso")} << 5
            << "e/typo.iso does not exist";
        // This file exists and has a size, unlike the mistyped one above, so the refusal must come
        // from reading its contents.
        const QString garbage = writeFile("e/garbage.iso", QByteArray(300000, 'x'));
        QTest::newRow("list on a damaged image")
            << QStringList{"archive", "--list", "--drive", garbage} << 5
            << "holds no readable session";
        QTest::newRow("--drives with a file")
            << QStringList{"archive", "--drives", ok} << 64 << "--drives takes no FILE";
        // A drive letter names a writer of the system's recording service;
        // there is none here (and none on Linux).
        QTest::newRow("a letter without a writer")
            << QStringList{"archive", "--drive", "E:", ok} << 5 << "No CD/DVD writer at E:";
        // Even root cannot create a file in /proc, so the row holds whichever user runs the tests.
        QTest::newRow("image folder not writable")
            << QStringList{"archive", "--drive", "/proc/fm-archive.iso", ok} << 5
            << "the folder /proc may not be written";
    }

    // Nothing is recorded on any of these.
    void exitStatuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, said);
        const Run r = fmreport(args);
        QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + r.out + r.err));
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QVERIFY(!r.out.contains("Done"));
    }

    // An image whose start is damaged (its first 64 KiB zeroed) is not taken
    // for blank: refused with the reason, the file left byte for byte.
    void damagedImageIsNotRecordedOver()
    {
        const QString image = m_tmp.filePath("damaged.iso");
        // Two runs give two sessions, so there is recorded data behind the part that is zeroed
        // below. Each file's contents are simply its own name.
        for (const char *name : {"d/one.txt", "d/two.txt"}) {
            const Run r = fmreport({"archive", "--drive", image, writeFile(name, name)});
            QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        }
        QCOMPARE(isotest::sessions(image).size(), 2);
        QByteArray bytes = fm::readFile(image);
        // With more than 64 KiB in the image, the replacement below keeps the size and leaves
        // later blocks intact; a smaller image would come out entirely zero.
        QVERIFY(bytes.size() > 64 * 1024);
        bytes.replace(0, 64 * 1024, QByteArray(64 * 1024, '\0'));
        fm::writeFile(image, bytes);

        const Run r = fmreport({"archive", "--drive", image, writeFile("d/three.txt", "3")});
        QVERIFY2(r.status != 0, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains("damaged at its start") && r.err.contains("left as it is"),
                 qPrintable(r.err));
        QVERIFY(!r.out.contains("Done"));
        QCOMPARE(fm::readFile(image), bytes);
    }

    // No drive configured and none found: the reason, exit 5.
    void noDriveAtAll()
    {
        const QString dir = m_tmp.filePath("nodrive");
        fm::writeFile(dir + "/SYSTEM.CFG", "[Burner]\r\nScanDrives=0\r\n");
        // Calls runProgram directly because fmreport() would pass the shared folder, whose
        // configuration names a drive. The source file is valid, which leaves the missing drive as
        // the reason to fail.
        const fm::ProgramRun r = fm::runProgram(
            QStringLiteral(FMREPORT_PATH), {"--dir", dir, "archive", writeFile("n/a.txt", "a")});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 5);
        QVERIFY(r.err.contains("no drive found"));
    }

    // --drives: the drives the burn window offers, one a line; none is
    // exit 5 with the reason.
    void drivesAreListed()
    {
        const Run r = fmreport({"archive", "--drives"});
        QCOMPARE(r.status, 0);
        // Trimming removes the final newline only; a second drive would leave a line break inside
        // the text and fail the comparison.
        QCOMPARE(r.out.trimmed(), QStringLiteral("stdio:") + m_tmp.filePath("first.iso"));
        const QString dir = m_tmp.filePath("nodrives");
        fm::writeFile(dir + "/SYSTEM.CFG", "[Burner]\r\nScanDrives=0\r\n");
        const fm::ProgramRun none =
            fm::runProgram(QStringLiteral(FMREPORT_PATH), {"--dir", dir, "archive", "--drives"});
        QCOMPARE(none.exitCode, 5);
        QVERIFY(none.out.isEmpty());
    }

    // A source changed between the write and the read-back: the file is
    // named and the status is 7, not 0.
    void failedReadBackExitsSeven()
    {
        const QString a = writeFile("v/a.txt", "as written\n");
        // The hook is set in this process, so the command must run here through runCli; a child
        // process would not see it. Opening for writing truncates the source, so it differs from
        // the recorded copy in length and contents.
        fm::DiscRecorder::setBeforeVerifyHookForTest([a](const QString &) {
            QFile f(a);
            if (f.open(QIODevice::WriteOnly))
                f.write("changed\n");
        });
        const int status =
            fm::runCli({"fmreport", "--dir", m_tmp.path(), "archive", "--drive", "six.iso", a});
        // Cleared before the status is compared: a failing QCOMPARE returns from the function at
        // once and would leave the hook installed.
        fm::DiscRecorder::setBeforeVerifyHookForTest(nullptr);
        QCOMPARE(status, 7);
        // Written all the same: the next run appends after it.
        QCOMPARE(isotest::files(m_tmp.filePath("six.iso")).value("a.txt"),
                 QByteArray("as written\n"));
    }
};

QTEST_GUILESS_MAIN(TstArchiveCli)
#include "tst_archivecli.moc"
