// Figures for disc archiving into a file-backed drive: building and recording
// an image of many report files, appending a session on top of them (the
// whole tree carried over), and the write rate of one large file; each
// recording's read-back (verify) against its write.
#include "archive/DiscRecorder.h"
#include "base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using fm::DiscRecorder;

namespace {

QString writeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray line(40, 'x');
    line.append("\r\n");
    // The last line is cut to hit the size exactly: 12288 bytes are 292 lines of 42 bytes and 24
    // bytes of one more.
    for (qint64 done = 0; done < size; done += line.size())
        f.write(line.constData(), std::min<qint64>(line.size(), size - done));
    return path;
}

double ms(QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Inserts, prepares and records; prints the figures of each step.
bool run(DiscRecorder &b, const char *what, const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    b.clearImage();
    for (const QString &f : files)
        b.insertFile(QStringLiteral("\\"), f, false);
    const double insert = ms(t);
    t.restart();
    if (!b.prepareImage()) {
        std::printf("%s: prepare failed: %s\n", what, qPrintable(b.lastError()));
        return false;
    }
    const double prepare = ms(t);
    QEventLoop loop;
    bool ended = false;
    QString error;
    // Connected before startWrite() so that an end reported during that call is seen. With the
    // loop as context the connection dies with it, so a later run on the same recorder cannot
    // reach these locals.
    QObject::connect(&b, &DiscRecorder::writeFinished, &loop, [&](QObject *, const QString &e) {
        ended = true;
        error = e;
        loop.quit();
    });
    t.restart();
    // When the end came during startWrite(), its quit() had no running loop to stop, and exec()
    // would then sit out the whole timeout of ten minutes.
    if (b.startWrite() && !ended) {
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double total = ms(t);
    if (!ended) {
        std::printf("%s: no end\n", what);
        return false;
    }
    if (!error.isEmpty()) {
        std::printf("%s: %s\n", what, qPrintable(error));
        return false;
    }
    // Blocks of 2048 bytes in decimal megabytes: 150000 blocks are 307.2 MB.
    const double mb = b.imageBlocks() * 2048.0 / 1e6;
    const auto figures = b.lastRunFigures();
    const double verify = figures.verifyMs;
    // The finish signal comes after the read-back, so the measured time holds both.
    const double write = total - verify;
    std::printf("%-38s insert %8.1f ms  prepare %8.1f ms  write %8.1f ms  (%.1f MB, %.0f MB/s)\n",
                what, insert, prepare, write, mb, mb / (write / 1000.0));
    std::printf("%-38s verify %8.1f ms for %d files, %.1f MB (%.0f MB/s): %.2f x the write\n", "",
                verify, figures.verifiedFiles, figures.verifiedBytes / 1e6,
                figures.verifiedBytes / 1e6 / (verify / 1000.0), verify / write);
    // A recording that was not verified counts as failed, and main() then skips the runs after it.
    return figures.verified;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    fm::setAppDir(dir.path() + QLatin1Char('/'));
    {
        // The block closes the file, and so flushes it, before a recorder is created.
        QFile cfg(fm::appDir() + QStringLiteral("SYSTEM.CFG"));
        cfg.open(QIODevice::WriteOnly);
        cfg.write("[Burner]\r\nScanDrives=0\r\n");
    }
    QDir().mkpath(dir.filePath(QStringLiteral("Report")));
    const int reports = 5000;
    QStringList first;
    for (int i = 0; i < reports; ++i)
        first << writeFile(
            dir.filePath(QStringLiteral("Report/shop_%1.txt").arg(i, 5, 10, QLatin1Char('0'))),
            12 * 1024);
    QStringList more;
    for (int i = 0; i < 100; ++i)
        more << writeFile(
            dir.filePath(QStringLiteral("Report/kiosk_%1.txt").arg(i, 5, 10, QLatin1Char('0'))),
            12 * 1024);
    const QString big =
        writeFile(dir.filePath(QStringLiteral("big.bin")), qint64(300) * 1000 * 1000);

    DiscRecorder b;
    b.initializeDevices();
    if (!b.selectDevice(QStringLiteral("stdio:") + dir.filePath(QStringLiteral("archive.iso")))) {
        std::printf("no drive: %s\n", qPrintable(b.lastError()));
        return 1;
    }
    bool ok = run(b, "5000 reports of 12 KB, blank image", first);
    // Uses the same recorder and image as the run before, whose 5000 files are the tree carried
    // over.
    ok = ok && run(b, "100 more on top of 5000 carried over", more);
    // A separate recorder and image keep the carried-over tree out of the large file's figures.
    DiscRecorder c;
    c.initializeDevices();
    c.selectDevice(QStringLiteral("stdio:") + dir.filePath(QStringLiteral("big.iso")));
    ok = ok && run(c, "one 300 MB file", {big});

    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes; it is the peak of the whole process, over all runs.
    std::printf("peak resident memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    return ok ? 0 : 1;
}
