// The read-back after every recording and the SHA256SUMS manifest, on image
// files: a good session verifies, a changed source or a damaged image is
// named in the log and fails the run, the manifest passes sha256sum -c.
#include "archive/DiscRecorder.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/archive/IsoContents.h"
#include "tests/archive/Recording.h"

#include "tests/common/TestFiles.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>

using fm::DiscRecorder;

class TstArchiveVerify : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    int m_seq = 0;

    QString writeFile(const QString &name, const QByteArray &data)
    {
        return fm::writeFile(m_tmp.filePath(name), data);
    }

    void writeConfig(const QByteArray &burner)
    {
        fm::writeFile(fm::settingsFilePath(), "[Burner]\r\nScanDrives=0\r\n" + burner);
    }

    QString newImage() { return m_tmp.filePath(QStringLiteral("v%1.iso").arg(++m_seq)); }

    // One recording; the log lines it produced and its error text.
    QString record(DiscRecorder &b, const QStringList &files, QStringList *log)
    {
        const QString unprepared = fm::prepareRecording(b, files);
        if (!unprepared.isEmpty())
            return unprepared;
        QSignalSpy lines(&b, &DiscRecorder::logLine);
        QSignalSpy done(&b, &DiscRecorder::writeFinished);
        if (b.startWrite() && !done.wait(60000))
            return QStringLiteral("no OnWriteDone");
        for (const auto &l : lines)
            *log << l.at(1).toString();
        return done.isEmpty() ? QStringLiteral("no OnWriteDone") : done.at(0).at(1).toString();
    }

    // Where data first occurs in a file.
    static qint64 offsetOf(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return f.readAll().indexOf(data);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        fm::setAppDir(m_tmp.path() + QLatin1Char('/'));
    }

    void cleanup()
    {
        DiscRecorder::setBeforeVerifyHookForTest(nullptr);
        writeConfig("");
    }

    // Files in the root and in a listed folder, on top of a carried-over
    // session: only this run's files are read back, each OK.
    void goodRunVerifiesEachFile()
    {
        writeConfig("");
        const QString image = newImage();
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.options().verify);
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QStringList log;
        QCOMPARE(record(b, {writeFile("g/old.txt", "carried over\n")}, &log), QString());

        writeFile("g/dir/inner.txt", "inner\n");
        const QString big = writeFile("g/big.bin", QByteArray(3 * 1024 * 1024 + 7, 'q'));
        log.clear();
        QCOMPARE(record(b, {big, m_tmp.filePath("g/dir")}, &log), QString());
        QCOMPARE(log, QStringList({"Verify big.bin ... OK", "Verify dir/inner.txt ... OK",
                                   QStringLiteral("Verify: 2 of 2 files read back and equal to "
                                                  "their sources (%1 bytes)")
                                       .arg(3 * 1024 * 1024 + 7 + 6)}));
        QVERIFY(b.lastRunFigures().verified);
        QCOMPARE(b.lastRunFigures().verifiedFiles, 2);
        // Off by default: the disc holds exactly the listed files.
        QCOMPARE(isotest::files(image).keys(),
                 QStringList({"big.bin", "dir/inner.txt", "old.txt"}));
    }

    // Damage between the write and the read-back: the victim is named with
    // the right word, the other file still verifies, the run fails.
    void damageIsCaught_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("word");
        QTest::newRow("source changed") << "source"
                                        << "differs";
        QTest::newRow("image corrupted") << "corrupt"
                                         << "differs";
        QTest::newRow("image truncated") << "truncate"
                                         << "unreadable";
    }

    void damageIsCaught()
    {
        QFETCH(QString, damage);
        QFETCH(QString, word);
        const QString image = newImage();
        const QString good = writeFile("d/a_good.txt", "good\n");
        const QByteArray marker = "VICTIM-" + damage.toLatin1() + "-";
        QByteArray content = marker;
        while (content.size() < 200000)
            content += QByteArray::number(content.size()) + ' ';
        const QString victim = writeFile("d/victim.txt", content);
        // Runs on the recorder's writer thread: no test macros there.
        bool hooked = false, damaged = false;
        DiscRecorder::setBeforeVerifyHookForTest([&](const QString &address) {
            hooked = true;
            const QString file = address.mid(QStringLiteral("stdio:").size());
            if (damage == "source") {
                QFile f(victim);
                damaged = f.open(QIODevice::ReadWrite) && f.seek(100000) && f.write("edited") == 6;
                return;
            }
            const qint64 at = offsetOf(file, marker);
            QFile f(file);
            if (at <= 0 || !f.open(QIODevice::ReadWrite))
                return;
            if (damage == "corrupt")
                damaged = f.seek(at + 50000) && f.write("X") == 1;
            else
                damaged = f.resize(at + 4096);
        });
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QStringList log;
        const QString error = record(b, {good, victim}, &log);
        QVERIFY(hooked && damaged);
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(0), QStringLiteral("Verify a_good.txt ... OK"));
        QVERIFY2(log.at(1).startsWith(QStringLiteral("Verify victim.txt ... ") + word),
                 qPrintable(log.at(1)));
        QCOMPARE(log.at(2),
                 QStringLiteral("Verify: 1 of 2 files failed (%1)")
                     .arg(word == "differs" ? "1 differ, 0 unreadable" : "0 differ, 1 unreadable"));
        QVERIFY2(error.startsWith(QStringLiteral("Verify failed: victim.txt ")), qPrintable(error));
        QVERIFY(b.lastRunFigures().verifyFailed);
        QVERIFY(!b.isWriting());
    }

    // A source deleted before it is read back: the log and the error say
    // the source vanished, not that the disc cannot be read.
    void vanishedSourceIsNamedAsSuch()
    {
        const QString image = newImage();
        const QString good = writeFile("gone/a_good.txt", "good\n");
        const QString victim = writeFile("gone/victim.txt", QByteArray(50000, 'v'));
        bool removed = false;
        DiscRecorder::setBeforeVerifyHookForTest(
            [&](const QString &) { removed = QFile::remove(victim); });
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QStringList log;
        const QString error = record(b, {good, victim}, &log);
        QVERIFY(removed);
        QVERIFY2(log.size() == 3, qPrintable(log.join('\n')));
        QCOMPARE(log.at(0), QStringLiteral("Verify a_good.txt ... OK"));
        QVERIFY2(log.at(1).startsWith(QStringLiteral("Verify victim.txt ... source gone")),
                 qPrintable(log.at(1)));
        QCOMPARE(log.at(2),
                 QStringLiteral("Verify: 1 of 2 files failed (0 differ, 0 unreadable, 1 source "
                                "gone)"));
        QVERIFY2(error.startsWith(QStringLiteral("Verify failed: victim.txt: its source ")) &&
                     error.contains(QStringLiteral("vanished")) &&
                     !error.contains(QStringLiteral("cannot be read back")),
                 qPrintable(error));
        QVERIFY(b.lastRunFigures().verifyFailed);
    }

    // Names in any script are recorded, read back and kept with the source's
    // time: the files reach the disc library through Qt, not through a code
    // page that may not hold the name (Greek on a Western Windows).
    void namesInAnyScript_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Greek") << QStringLiteral("Μάρτιος_60_90.txt");
        QTest::newRow("Cyrillic and Latin-1") << QStringLiteral("Отчёт_façade.txt");
    }

    void namesInAnyScript()
    {
        QFETCH(QString, name);
        const QString image = newImage();
        const QByteArray content = "report " + name.toUtf8() + "\r\n" + QByteArray(5000, 'r');
        const QString source = writeFile("names/" + name, content);
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QStringList log;
        QCOMPARE(record(b, {source}, &log), QString());
        QCOMPARE(log.first(), QStringLiteral("Verify %1 ... OK").arg(name));
        const auto onDisc = isotest::files(image);
        QCOMPARE(onDisc.keys(), QStringList({name}));
        QCOMPARE(onDisc.value(name), content);
        QCOMPARE(isotest::files(image, 0, true).value(name), content);
        QCOMPARE(isotest::mtime(image, name), stamp.toSecsSinceEpoch());
    }

    // Cancel while the session is read back, or after the run: the write is
    // over, so the run ends verified and the drive records the next session
    // as if nothing had been pressed.
    void cancelAfterTheWrite_data()
    {
        QTest::addColumn<bool>("duringReadBack");
        QTest::newRow("during the read-back") << true;
        QTest::newRow("after the run") << false;
    }

    void cancelAfterTheWrite()
    {
        QFETCH(bool, duringReadBack);
        const QString image = newImage();
        std::atomic<bool> reading{false}, pressed{false};
        // Runs on the writer thread: it holds the read-back until the window
        // thread has pressed Cancel (bounded, so a fault cannot hang the test).
        DiscRecorder::setBeforeVerifyHookForTest([&](const QString &) {
            reading = true;
            for (int i = 0; duringReadBack && !pressed && i < 12000; ++i)
                QThread::msleep(10);
        });
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QCOMPARE(fm::prepareRecording(b, {writeFile("cancel/first.txt", QByteArray(300000, 'f'))}),
                 QString());
        QSignalSpy done(&b, &DiscRecorder::writeFinished);
        QVERIFY(b.startWrite());
        if (duringReadBack) {
            QTRY_VERIFY_WITH_TIMEOUT(reading.load(), 60000);
            QVERIFY(b.isWriting());
            b.cancelWrite();
            b.cancelWrite();
            pressed = true;
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 60000);
        if (!duringReadBack) {
            b.cancelWrite();
            pressed = true;
        }
        QCOMPARE(done.at(0).at(1).toString(), QString());
        QVERIFY(b.lastRunFigures().verified);

        DiscRecorder::setBeforeVerifyHookForTest(nullptr);
        QStringList log;
        QCOMPARE(record(b, {writeFile("cancel/second.txt", "second\n")}, &log), QString());
        QVERIFY(b.lastRunFigures().verified);
        const auto onDisc = isotest::files(image);
        QCOMPARE(onDisc.keys(), QStringList({"first.txt", "second.txt"}));
        QCOMPARE(onDisc.value("first.txt"), QByteArray(300000, 'f'));
    }

    // Verify=0: nothing is read back, and the log says so.
    void verifyOffReadsNothing()
    {
        writeConfig("Verify=0\r\n");
        bool hooked = false;
        DiscRecorder::setBeforeVerifyHookForTest([&](const QString &) { hooked = true; });
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(!b.options().verify);
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + newImage()));
        QStringList log;
        QCOMPARE(record(b, {writeFile("off/a.txt", "a")}, &log), QString());
        QVERIFY(!hooked);
        QCOMPARE(log, QStringList({"Verify: off ([Burner] Verify=0), the session was not read "
                                   "back"}));
        QVERIFY(!b.lastRunFigures().verified);
    }

    // Manifest=1: a file carried over from an earlier session is checked
    // against the hash that session's SHA256SUMS gave it, and the new
    // SHA256SUMS keeps that hash: damage in between fails the run, naming
    // the file, instead of being vouched for.
    void carriedFilesKeepTheirEarlierHashes()
    {
        writeConfig("Manifest=1\r\n");
        const QString image = newImage();
        const QByteArray marker = "CARRIED-VICTIM-";
        QByteArray content = marker;
        while (content.size() < 30000)
            content += QByteArray::number(content.size()) + ' ';
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        QStringList log;
        QCOMPARE(
            record(b, {writeFile("carry/old.txt", content), writeFile("carry/keep.txt", "keep\n")},
                   &log),
            QString());

        const qint64 at = offsetOf(image, marker);
        QVERIFY(at > 0);
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(at + 20000) && f.write("X") == 1);
        }
        log.clear();
        const QString error = record(b, {writeFile("carry/new.txt", "new\n")}, &log);
        QVERIFY2(error.startsWith(QStringLiteral("Verify failed: old.txt ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("earlier SHA256SUMS")), qPrintable(error));
        QVERIFY(b.lastRunFigures().verifyFailed);
        QVERIFY2(log.contains(QStringLiteral("Verify keep.txt ... OK (carried over)")),
                 qPrintable(log.join('\n')));
        QVERIFY(log.contains(QStringLiteral("Verify new.txt ... OK")));
        const auto damaged = std::find_if(log.cbegin(), log.cend(), [](const QString &l) {
            return l.startsWith(QStringLiteral("Verify old.txt ... differs"));
        });
        QVERIFY2(damaged != log.cend(), qPrintable(log.join('\n')));
        // The new manifest still states what was recorded, not the damage.
        const QByteArray sums = isotest::files(image).value("SHA256SUMS");
        QVERIFY2(
            sums.contains(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() +
                          "  old.txt\n"),
            sums.constData());
    }

    // Manifest=1: each session's SHA256SUMS covers every file visible in it
    // (carried over, replaced, new, in folders); sha256sum -c agrees on the
    // files xorriso extracts, for the last session and the first.
    void manifestPassesSha256sum()
    {
        if (QStandardPaths::findExecutable("xorriso").isEmpty() ||
            QStandardPaths::findExecutable("sha256sum").isEmpty())
            QSKIP("xorriso and sha256sum are needed (scripts/setup.sh installs them)");
        writeConfig("Manifest=1\r\n");
        const QString image = newImage();
        DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QVERIFY(b.options().manifest);
        QVERIFY(b.selectDevice(QStringLiteral("stdio:") + image));
        writeFile("m/sub/deep.txt", "deep\n");
        const QString a = writeFile("m/a.txt", "first a\n");
        QStringList log;
        QCOMPARE(record(b,
                        {a, writeFile("m/b.bin", QByteArray(70000, 'b')), m_tmp.filePath("m/sub")},
                        &log),
                 QString());
        QVERIFY(log.contains("Verify SHA256SUMS ... OK"));
        writeFile("m/a.txt", "second a\n");
        log.clear();
        QCOMPARE(record(b, {a, writeFile("m/c d.txt", "with a space\n")}, &log), QString());
        QVERIFY(log.contains("Verify SHA256SUMS ... OK"));

        const auto check = [&](const QStringList &load, const QString &out) {
            QProcess x;
            x.start("xorriso",
                    load + QStringList{"-osirrox", "on", "-indev", image, "-extract", "/", out});
            QVERIFY(x.waitForFinished(30000));
            QCOMPARE(x.exitCode(), 0);
        };
        const QString last = m_tmp.filePath("x2");
        check({}, last);
        QFile sums(last + "/SHA256SUMS");
        QVERIFY(sums.open(QIODevice::ReadOnly));
        const QByteArray text = sums.readAll();
        QCOMPARE(text.count('\n'), 4); // a, b, c d, sub/deep, each once
        QVERIFY(text.contains("  sub/deep.txt\n"));
        QVERIFY(!text.contains("SHA256SUMS"));
        QVERIFY(text.contains(
            QCryptographicHash::hash("second a\n", QCryptographicHash::Sha256).toHex()));

        QProcess sum;
        sum.setWorkingDirectory(last);
        sum.start("sha256sum", {"-c", "--strict", "SHA256SUMS"});
        QVERIFY(sum.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(sum.readAllStandardOutput());
        QVERIFY2(sum.exitCode() == 0, qPrintable(said + sum.readAllStandardError()));
        QCOMPARE(said.count(": OK\n"), 4);

        // The first session's own manifest still checks its own files.
        const QString first = m_tmp.filePath("x1");
        check({"-load", "session", "1"}, first);
        QProcess sum1;
        sum1.setWorkingDirectory(first);
        sum1.start("sha256sum", {"-c", "--strict", "SHA256SUMS"});
        QVERIFY(sum1.waitForFinished(30000));
        QCOMPARE(sum1.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(sum1.readAllStandardOutput()).count(": OK\n"), 3);
    }
};

QTEST_GUILESS_MAIN(TstArchiveVerify)
#include "tst_archiveverify.moc"
