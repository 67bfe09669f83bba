// The recorder on file-backed (stdio:) drives: sessions, carried-over trees,
// names, sizes and failures, read back with libisofs and xorriso.
#include "archive/BurnerConfig.h"
#include "archive/DiscRecorder.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/archive/IsoContents.h"
#include "tests/archive/Recording.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using fm::DiscRecorder;

// Puts a DiscRecorder through recordings on image files in one temporary folder, then checks its
// signals and counters against what the images hold when read back. The recording tests write
// source files, select a stdio: drive and call record(), which prepares, starts and waits, and
// returns an empty string on success. The settings file, the application folder and the
// layer-failure switch outlive a single test: tests that change the settings write the plain ones
// back, and cleanup() resets the switch.
class TstDiscRecorder : public QObject
{
    Q_OBJECT

private:
    // Holds the sources, the images and the settings file, and deletes them when the test object
    // goes.
    QTemporaryDir m_tmp;
    // Number of the last image name given out; the first newImage() gives img1.iso.
    int m_seq = 0;

    QString path(const QString &name) const { return m_tmp.filePath(name); }

    // Hides fm::writeFile inside this class, hence the qualified call. The name may contain
    // folders, as in ins/sub/b.txt, and the full path comes back ready to hand to the recorder.
    QString writeFile(const QString &name, const QByteArray &data)
    {
        return fm::writeFile(path(name), data);
    }

    // A fresh image file for each test: file-backed drives are not locked.
    QString newImage() { return path(QStringLiteral("img%1.iso").arg(++m_seq)); }

    // One recording of the given files; returns writeFinished's error text.
    QString record(DiscRecorder &b, const QStringList &files)
    {
        // A refusal during preparation is returned as it is, and no write is started.
        const QString unprepared = fm::prepareRecording(b, files);
        if (!unprepared.isEmpty())
            return unprepared;
        // Both spies must exist before startWrite(): a start that fails raises writeFinished
        // before it returns, and a later spy would miss it.
        QSignalSpy finalizing(&b, &DiscRecorder::finalizingTrack);
        QSignalSpy done(&b, &DiscRecorder::writeFinished);
        if (!b.startWrite()) {
            // Even a failed start owes the caller exactly one writeFinished. Its argument 0 is the
            // sender, argument 1 the error text.
            if (done.count() != 1)
                return QStringLiteral("start failed without OnWriteDone");
            return done.at(0).at(1).toString();
        }
        // wait() runs the event loop and counts only signals raised while it runs, so a successful
        // startWrite() has to return before the write reports its end.
        if (!done.wait(20000))
            return QStringLiteral("no OnWriteDone");
        const QString error = done.at(0).at(1).toString();
        QTest::qWait(50); // nothing more may arrive
        if (done.count() != 1)
            return QStringLiteral("OnWriteDone raised %1 times").arg(done.count());
        // Checked only on success, because a failed write may end before the track is finalized.
        if (error.isEmpty() && finalizing.count() != 1)
            return QStringLiteral("OnFinalizingTrack raised %1 times").arg(finalizing.count());
        if (done.at(0).at(0).value<QObject *>() != &b)
            return QStringLiteral("wrong Sender");
        return error;
    }

    // Writes the whole settings file anew, so nothing from an earlier call is kept. The argument
    // lands in the [Burner] section and must consist of complete lines, each with its line end.
    void writeConfig(const QByteArray &burner)
    {
        fm::writeFile(fm::settingsFilePath(), "[Comm]\r\nPort=1\r\n[Burner]\r\n" + burner);
    }

private slots:
    // Qt Test runs this once before the tests and skips them if it fails. The application folder
    // has to be set first, since settingsFilePath() is asked for its place right after.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        fm::setAppDir(m_tmp.path() + QLatin1Char('/'));
        writeConfig("ScanDrives=0\r\n");
    }

    // Runs after each test, also after one that a failed check ended early. The switch is static,
    // so left on it would break the recorders of the tests that follow.
    void cleanup() { DiscRecorder::setLayerFailureForTest(false); }

    // Three Drive entries give two drives: the full stdio: address is kept as written, the
    // relative path is put under the application folder and given the prefix, and the empty Drive3
    // is dropped. Note is no Drive entry and is passed over.
    void driveListFromSettings()
    {
        writeConfig("ScanDrives=0\r\nDrive1=stdio:/srv/archive/fm.iso\r\nNote=not a drive\r\n"
                    "Drive2=backup/second.iso\r\nDrive3=\r\n");
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.driveLayerReady());
        QCOMPARE(b.deviceList(), QStringList({QStringLiteral("stdio:/srv/archive/fm.iso"),
                                              QStringLiteral("stdio:") + m_tmp.path() +
                                                  QStringLiteral("/backup/second.iso")}));
        writeConfig("ScanDrives=0\r\n");
    }

    void layerFailureLeavesNoDrives()
    {
        writeConfig("ScanDrives=0\r\nDrive1=x.iso\r\n");
        // Set before initializeDevices(), which is where the failure shows. The settings do name a
        // drive, so the empty list below comes from the failed layer and not from missing entries.
        DiscRecorder::setLayerFailureForTest(true);
        DiscRecorder b;
        QVERIFY(!b.initializeDevices());
        QVERIFY(!b.driveLayerReady());
        QVERIFY(b.deviceList().isEmpty());
        writeConfig("ScanDrives=0\r\n");
    }

    void insertRulesAndCounts()
    {
        const QString a = writeFile(QStringLiteral("ins/a.txt"), "a");
        writeFile(QStringLiteral("ins/sub/b.txt"), "b");
        writeFile(QStringLiteral("ins/sub/.hidden"), "h");
        writeFile(QStringLiteral("ins/sub/deeper/c.txt"), "c");
        DiscRecorder b;
        // The first argument is the folder inside the image, with backslashes, a single one being
        // the root. The last tells whether the file keeps its own folders.
        QVERIFY(b.insertFile(QStringLiteral("\\"), a, false));
        QVERIFY(!b.insertFile(QStringLiteral("\\"), a, false)); // name already there
        QVERIFY(!b.insertFile(QStringLiteral("\\"), path(QStringLiteral("ins/gone.txt")), false));
        QVERIFY(!b.insertFile(QStringLiteral("\\"), QString(), false));
        // The three refused inserts, a duplicate, a missing file and an empty path, leave the
        // counts as they were.
        QCOMPARE(b.fileCount(), 1);
        QCOMPARE(b.folderCount(), 0);
        QVERIFY(b.insertFile(QStringLiteral("\\"), path(QStringLiteral("ins/sub")), false));
        QCOMPARE(b.folderCount(), 2); // sub, sub/deeper
        // a.txt from before, plus b.txt, .hidden and c.txt from the folder, which is taken in with
        // its subfolders.
        QCOMPARE(b.fileCount(), 4);   // hidden one too
        QVERIFY(b.insertFile(QStringLiteral("\\x\\y"), a, false));
        // Missing target folders are created on the way: x and x\y bring 2 to 4, and the file
        // count goes to 5.
        QCOMPARE(b.folderCount(), 4);
        // The same file is accepted again because it lands in another folder. The folder count is
        // not checked here, as it depends on how deep the temporary folder lies.
        QVERIFY(b.insertFile(QStringLiteral("\\"), a, true)); // under its own folders
        QCOMPARE(b.fileCount(), 6);
        b.clearImage();
        QCOMPARE(b.fileCount(), 0);
        QCOMPARE(b.folderCount(), 0);
        QCOMPARE(b.imageBlocks(), 0);
    }

    // Two recordings into one image file: the second session holds the files
    // of both; a listed file replaces the carried-over copy of the same name,
    // and the first session still holds the old one.
    void secondSessionCarriesTheFirst()
    {
        const QString image = newImage();
        const QString a = writeFile(QStringLiteral("s/a.txt"), "first a\n");
        const QString b = writeFile(QStringLiteral("s/b.txt"), QByteArray(5000, 'b'));
        DiscRecorder burner;
        QVERIFY(burner.initializeDevices());
        QVERIFY2(burner.selectDevice(QStringLiteral("stdio:") + image),
                 qPrintable(burner.lastError()));
        // -1 stands for the last session and is the default, so the second recording below carries
        // the first without being told to.
        QCOMPARE(burner.sessionToImport(), qint16(-1));

        QCOMPARE(record(burner, {a, b}), QString());
        QCOMPARE(burner.imageBlocks(), 300); // a small image is padded to 300 blocks
        // A block is 2048 bytes, so 300 blocks make 614400 bytes. The padding counts as written.
        QCOMPARE(burner.bytesWritten(), burner.imageBlocks() * 2048);

        const QString c = writeFile(QStringLiteral("s/c.txt"), "c\n");
        // Overwrites the source under the same path; the first session must still give the old
        // text, since it has its own copy.
        writeFile(QStringLiteral("s/a.txt"), "second a\n");
        QCOMPARE(record(burner, {c, a}), QString());

        QString error;
        // One start position per session, oldest first: starts.at(0) is the first recording,
        // starts.at(1) the second.
        const QList<quint32> starts = isotest::sessions(image, &error);
        QVERIFY2(starts.size() == 2, qPrintable(error));
        // Start 0 asks for the newest session; the comparison with starts.at(1) below confirms
        // that both lead to the same tree.
        const auto newest = isotest::files(image, 0, false, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(newest.keys(), QStringList({"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(newest.value("a.txt"), QByteArray("second a\n"));
        QCOMPARE(newest.value("b.txt"), QByteArray(5000, 'b'));
        QCOMPARE(isotest::files(image, starts.at(1)), newest);
        const auto first = isotest::files(image, starts.at(0));
        QCOMPARE(first.keys(), QStringList({"a.txt", "b.txt"}));
        QCOMPARE(first.value("a.txt"), QByteArray("first a\n"));

        // A later run (a new recorder, as after a restart) appends a third
        // session on top of session 1 when asked to.
        DiscRecorder again;
        QVERIFY(again.initializeDevices());
        QVERIFY(again.selectDevice(QStringLiteral("stdio:") + image));
        again.setSessionToImport(1);
        const QString d = writeFile(QStringLiteral("s/d.txt"), "d\n");
        QCOMPARE(record(again, {d}), QString());
        QCOMPARE(isotest::sessions(image).size(), 3);
        const auto third = isotest::files(image);
        // c.txt is absent and a.txt has its first text again, because session 1 was the base and
        // session 2 was left out.
        QCOMPARE(third.keys(), QStringList({"a.txt", "b.txt", "d.txt"}));
        QCOMPARE(third.value("a.txt"), QByteArray("first a\n"));

        // Back to the last session: it is session 3 that is carried over.
        again.setSessionToImport(-1);
        const QString e = writeFile(QStringLiteral("s/e.txt"), "e\n");
        QCOMPARE(record(again, {e}), QString());
        // Had session 2 been carried over, c.txt would be here; d.txt shows that it was session 3.
        QCOMPARE(isotest::files(image).keys(), QStringList({"a.txt", "b.txt", "d.txt", "e.txt"}));
    }

    void sameNamesRecordedOnce()
    {
        const QString image = newImage();
        const QString one = writeFile(QStringLiteral("n1/report.txt"), "listed first\n");
        const QString two = writeFile(QStringLiteral("n2/report.txt"), "listed second\n");
        const QString other = writeFile(QStringLiteral("n2/other.txt"), "other\n");
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        // Four entries give two files. The repeated path is recorded once, and of two different
        // files named report.txt the one listed first wins. This is the reverse of a carried-over
        // copy, which gives way to the listed file.
        QCOMPARE(record(b, {one, other, one, two}), QString());
        const auto got = isotest::files(image);
        QCOMPARE(got.keys(), QStringList({"other.txt", "report.txt"}));
        QCOMPARE(got.value("report.txt"), QByteArray("listed first\n"));
    }

    // With the manifest on, a user's file named SHA256SUMS would be replaced
    // by it: refused, the file named.
    void userFileNamedLikeTheManifest()
    {
        const QString sums = writeFile(QStringLiteral("u/SHA256SUMS"), "the user's own\n");
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + newImage()));
        // The current options are read and one field changed, so the others keep their values when
        // set back.
        DiscRecorder::Options options = b.options();
        options.manifest = false;
        b.setOptions(options);
        b.stageFiles({sums});
        QVERIFY2(b.prepareImage(), qPrintable(b.lastError())); // no manifest, no clash
        options.manifest = true;
        b.setOptions(options);
        // The same file is staged again, so the manifest option is the only difference from the
        // run that passed.
        b.stageFiles({sums});
        QVERIFY(!b.prepareImage());
        // The message has to give the full path and the setting behind the refusal, so the
        // operator knows which of the two to change.
        QVERIFY2(b.lastError().contains(sums) && b.lastError().contains("Manifest=1"),
                 qPrintable(b.lastError()));
    }

    void jolietKeepsLongNames()
    {
        const QString image = newImage();
        const QString longName = QStringLiteral("Fiscal memory Detail report from Z 0001 to Z 0365 "
                                                "of the year 2024 - copy for the tax office.txt");
        // Guards the test data: above 64 characters, the usual Joliet limit, the name proves that
        // longer ones are kept, and up to 103 it must not be cut.
        QVERIFY(longName.size() > 64 && longName.size() <= 103);
        const QString mixed = QStringLiteral("Summary Ζ 12 (Δεκ).TXT"); // non-ASCII too
        const QString p1 = writeFile(QStringLiteral("j/") + longName, "long\n");
        const QString p2 = writeFile(QStringLiteral("j/") + mixed, "mixed\n");
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QCOMPARE(record(b, {p1, p2}), QString());
        QString error;
        // The third argument selects the Joliet tree; the call without it at the end reads the
        // Rock Ridge names.
        const auto joliet = isotest::files(image, 0, true, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(joliet.value(longName), QByteArray("long\n"));
        QCOMPARE(joliet.value(mixed), QByteArray("mixed\n"));
        QCOMPARE(isotest::files(image).keys(), QStringList({longName, mixed}));
    }

    // Beyond 103 characters (the dot not counted) Joliet cuts a name, and
    // numbers names it cuts alike: the log warns before the write with the
    // name Windows will show, which is the one recorded; Rock Ridge keeps the
    // whole name.
    void longNameWarnedForJoliet_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("warned");
        const QString l120(120, QLatin1Char('L'));
        // The 103 characters without a dot just fit. The second name has 110 + 3 = 113 without its
        // dot and is cut, hence one warning.
        QTest::newRow("one too long, one that fits")
            << QStringList{QString(103, QLatin1Char('f')), QString(110, QLatin1Char('L')) + ".txt"}
            << 1;
        // 100 + 3 = 103 without the dot, exactly at the limit.
        QTest::newRow("104 characters with the dot fit")
            << QStringList{QString(100, QLatin1Char('D')) + ".txt"} << 0;
        // The names differ only at character 121, past the cut, so shortening alone would make
        // them equal.
        QTest::newRow("two cut alike") << QStringList{l120 + "a.txt", l120 + "b.txt"} << 2;
        // Eleven names, so that the numbering has to go past a single digit.
        QStringList eleven;
        for (int i = 1; i <= 11; ++i)
            eleven << l120 + QString::number(i) + ".txt";
        QTest::newRow("eleven cut alike") << eleven << 11;
        // The same long stem with a long, a short and no extension.
        QTest::newRow("long extensions") << QStringList{l120 + ".text1", l120 + ".t", l120} << 3;
    }
    void longNameWarnedForJoliet()
    {
        QFETCH(QStringList, names);
        QFETCH(int, warned);
        const QString image = newImage();
        const QString folder = QStringLiteral("long%1/").arg(QTest::currentDataTag());
        QStringList paths;
        // The content is the end of the name, the part where names cut alike differ. It shows
        // later which source landed under which shortened name.
        for (const QString &name : names)
            paths << writeFile(folder + name, name.right(12).toUtf8());
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QSignalSpy lines(&b, &DiscRecorder::logLine);
        QCOMPARE(record(b, paths), QString());

        // Captures the full name, its length and the shortened name. The length counts the dot:
        // 114 for the long name of the first row, though 113 is what is held against the limit.
        const QRegularExpression warning(
            QStringLiteral("^Warning: (.+) has (\\d+) characters; Windows \\(Joliet\\) shows it "
                           "as (.+), other systems \\(Rock Ridge\\) in full$"));
        QMap<QString, QString> shownAs;
        for (const auto &l : lines) {
            const QString text = l.at(1).toString();
            // Other log lines are passed over, but a line that starts as a warning must match the
            // whole pattern.
            if (!text.startsWith(QStringLiteral("Warning")))
                continue;
            const QRegularExpressionMatch m = warning.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            QCOMPARE(m.captured(2).toInt(), int(m.captured(1).size()));
            shownAs.insert(m.captured(1), m.captured(3));
        }
        QCOMPARE(shownAs.size(), warned);
        QString error;
        const auto joliet = isotest::files(image, 0, true, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // As many Joliet entries as sources: no name cut alike has replaced another.
        QCOMPARE(joliet.size(), names.size());
        const auto rockRidge = isotest::files(image);
        for (const QString &name : names) {
            // A name without a warning is expected unchanged; a warned one must be found under
            // exactly the name the log promised.
            const QString shown = shownAs.value(name, name);
            QVERIFY2(joliet.contains(shown), qPrintable(shown + " is not on the disc"));
            QCOMPARE(joliet.value(shown), name.right(12).toUtf8());
            QCOMPARE(rockRidge.value(name), name.right(12).toUtf8());
        }
    }

    void imageBlocksIncludePostGap()
    {
        const QString image = newImage();
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        b.insertFile(QStringLiteral("\\"), writeFile(QStringLiteral("g/small"), "x"), false);
        QVERIFY(b.prepareImage());
        // One byte of data still takes the 300-block minimum.
        QCOMPARE(b.imageBlocks(), 300);
        // 1000 blocks of data: the image is data and tree plus a 150-block gap.
        b.insertFile(QStringLiteral("\\"),
                     writeFile(QStringLiteral("g/big"), QByteArray(1000 * 2048, 'z')), false);
        QVERIFY(b.prepareImage());
        // The lower bound is 1150, data plus gap. The 64 blocks above it, up to 1214, leave room
        // for the tree and the small file inserted earlier.
        QVERIFY2(b.imageBlocks() > 1000 + 150 && b.imageBlocks() < 1000 + 150 + 64,
                 qPrintable(QString::number(b.imageBlocks())));
        QVERIFY(b.freeBlocks() > 0);
        // From here on the given number replaces what the drive reports.
        b.setFreeBlocksOverride(123u);
        QCOMPARE(b.freeBlocks(), 123u);
    }

    // A drive that cannot be used: writeFinished carries the reason before
    // startWrite returns false, and nothing is written.
    void startFailureIsReported()
    {
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        // The parent folders do not exist, so the image file cannot be created.
        const QString image = path(QStringLiteral("no/such/folder/x.iso"));
        QVERIFY(!b.selectDevice(QStringLiteral("stdio:") + image));
        b.insertFile(QStringLiteral("\\"), writeFile(QStringLiteral("f/a"), "a"), false);
        QVERIFY(!b.prepareImage());
        // A failed preparation leaves no image size behind.
        QCOMPARE(b.imageBlocks(), 0);
        QSignalSpy done(&b, &DiscRecorder::writeFinished);
        QVERIFY(!b.startWrite());
        QCOMPARE(done.count(), 1);
        QVERIFY(!done.at(0).at(1).toString().isEmpty());
        QVERIFY(!b.isWriting());
        QVERIFY(!QFile::exists(image));
    }

    // A write that fails part-way (the file may not grow past a limit, as a
    // disc that fails mid-track): the error is reported, and readers still
    // see the last good session, to which the next recording appends.
    void failedWriteKeepsLastGoodSession()
    {
        const QString image = newImage();
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QCOMPARE(record(b, {writeFile(QStringLiteral("p/good.txt"), "good\n")}), QString());
        const QString big =
            writeFile(QStringLiteral("p/big.bin"), QByteArray(2 * 1024 * 1024, 'B'));

        rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Only the soft limit is lowered, so it can be raised again. The room left is 512 KiB past
        // the present image, too little for the 2 MiB file, so the write starts and then runs out.
        small.rlim_cur = rlim_t(QFileInfo(image).size() + 512 * 1024);
        // By default this signal ends the process. Ignored, it lets the write past the limit fail
        // with an error that the recorder can report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString error = record(b, {big});
        // The limit holds for the whole process, so it is lifted before the checks below, any of
        // which may leave the test early.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!error.isEmpty());
        QVERIFY(!b.isWriting());

        QCOMPARE(isotest::sessions(image).size(), 1);
        QCOMPARE(isotest::files(image).keys(), QStringList({"good.txt"}));
        // The same recorder goes on without selecting the drive again. big.bin is not carried
        // over, and the session count goes from 1 to 2, not 3.
        QCOMPARE(record(b, {writeFile(QStringLiteral("p/later.txt"), "later\n")}), QString());
        QCOMPARE(isotest::sessions(image).size(), 2);
        QCOMPARE(isotest::files(image).keys(), QStringList({"good.txt", "later.txt"}));
    }

    void nothingWithoutLayer()
    {
        DiscRecorder::setLayerFailureForTest(true);
        DiscRecorder b;
        // The result is not checked here; layerFailureLeavesNoDrives does that. What counts is
        // that the calls after it fail in an orderly way.
        b.initializeDevices();
        QVERIFY(!b.selectDevice(QStringLiteral("stdio:") + newImage()));
        QCOMPARE(b.freeBlocks(), 0u);
        QSignalSpy done(&b, &DiscRecorder::writeFinished);
        QVERIFY(!b.startWrite());
        // Without a drive layer too, a refused start raises writeFinished once, so a caller
        // waiting for it is not left hanging.
        QCOMPARE(done.count(), 1);
    }

    // Ejecting releases the drive; the next operation takes it again.
    void ejectReleasesAndReacquires()
    {
        const QString image = newImage();
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        // Selecting a drive already takes it, before any recording.
        QVERIFY(b.driveAcquired());
        QCOMPARE(record(b, {writeFile(QStringLiteral("e/1"), "1")}), QString());
        QVERIFY(b.ejectDisc());
        QVERIFY(!b.driveAcquired());
        // No selectDevice() in between: the recorder keeps the selection over the eject and takes
        // the drive back by itself. The second session then carries file 1 along.
        QCOMPARE(record(b, {writeFile(QStringLiteral("e/2"), "2")}), QString());
        QVERIFY(b.driveAcquired());
        QCOMPARE(isotest::files(image).keys(), QStringList({"1", "2"}));
    }
};

// Starts without a GUI application, so no display is needed; the event loop that the waits depend
// on is still there.
QTEST_GUILESS_MAIN(TstDiscRecorder)
#include "tst_discrecorder.moc"
