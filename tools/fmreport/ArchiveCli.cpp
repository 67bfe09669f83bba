// archive: what the burn window does, for a scheduled job after a scheduled
// read: one new session on top of the last, read back and compared.
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"

#include "archive/BurnerConfig.h"
#include "archive/DiscRecorder.h"
#include "archive/DriveDiagnostics.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

namespace fm {

namespace {

// --drive as the burn window lists it, an optical drive's device, or an image
// file written as in [Burner] DriveN=.
QString driveAddress(const DiscRecorder &b, const QString &value)
{
    // A listed name or a device path passes unchanged and is tested first; only what fits neither
    // this nor the letter form below is taken for an image file.
    if (b.deviceList().contains(value) || value.startsWith(QLatin1String("/dev/")))
        return value;
    // A writer of the system's recording service by its letter, "E:" (a backslash may follow).
    static const QRegularExpression letter(QStringLiteral("^([A-Za-z]):\\\\?$"));
    // The pattern is anchored at both ends, so "e:" and "e:\" both become "E:", while a longer
    // path such as "e:\fm.iso" does not match and goes on to fileDriveAddress().
    const QRegularExpressionMatch m = letter.match(value);
    if (m.hasMatch())
        return m.captured(1).toUpper() + QLatin1Char(':');
    return fileDriveAddress(value);
}

// Prints the sessions of the drive that openDrive() has selected, then the files of the last
// session. A disc without sessions is a valid answer, not an error.
int listSessions(CliContext &cx, DiscRecorder &b)
{
    QList<DiscRecorder::Session> sessions;
    QMap<QString, qint64> files;
    if (!b.readSessions(&sessions, &files)) {
        cx.err << "fmreport: " << b.lastError() << Qt::endl;
        return ExitNoDrive;
    }
    cx.out << "Drive " << b.selectedAddress() << ": " << sessions.size() << " session(s)"
           << Qt::endl;
    for (const DiscRecorder::Session &s : sessions)
        cx.out << "Session " << s.number << "  start block " << s.startBlock << "  " << s.blocks
               << " blocks" << Qt::endl;
    // Must come before sessions.last(), which may not be called on an empty list.
    if (sessions.isEmpty())
        return ExitOk;
    cx.out << "Files in session " << sessions.last().number << ":" << Qt::endl;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        cx.out << "  " << it.key() << "  " << it.value() << " bytes" << Qt::endl;
    return ExitOk;
}

// Every file must be there before the disc is touched: a session is never
// recorded without a file the job meant to archive. ExitOk or the status.
int checkSources(CliContext &cx, const QStringList &files)
{
    // Stops at the first bad file and names only that one.
    for (const QString &f : files) {
        const QFileInfo info(f);
        QString what;
        // exists() follows links, so a link whose target is gone counts as missing. isSymLink()
        // looks at the link itself and tells the two cases apart, which gives the user the broken
        // target's name.
        if (!info.exists() && !info.isSymLink())
            what = QStringLiteral("does not exist");
        else if (!info.exists())
            what = QStringLiteral("is a symbolic link to %1, which does not exist")
                       .arg(info.symLinkTarget());
        else if (info.isDir())
            what = QStringLiteral("is a folder; archive takes files (list the files in it)");
        else if (!info.isFile())
            what = QStringLiteral("is not a regular file (a device, pipe or socket)");
        if (!what.isEmpty()) {
            cx.err << "fmreport: " << f << " " << what << Qt::endl;
            return ExitFileError;
        }
        // Opening the file is the real test of read permission. Nothing is read, and the file
        // closes at the end of each turn.
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly)) {
            cx.err << "fmreport: cannot read " << f
                   << (file.errorString().isEmpty() ? QString()
                                                    : QStringLiteral(": ") + file.errorString())
                   << Qt::endl;
            return ExitFileError;
        }
    }
    // Checked across the whole list, once each file has passed by itself. A clash is a mistake in
    // the arguments, hence the usage status and not the file one.
    const QString clash = DiscRecorder::sameNameClash(files);
    if (!clash.isEmpty()) {
        cx.err << "fmreport: archive: " << clash << Qt::endl;
        return ExitUsage;
    }
    return ExitOk;
}

// Starts the drive layer and selects the drive given (empty: the first one
// found) into *address. ExitOk or the status, its reason printed.
int openDrive(CliContext &cx, DiscRecorder &b, const QString &drive, QString *address)
{
    // Has to come first, as the device list and the selection below depend on it.
    if (!b.initializeDevices()) {
        cx.err << "fmreport: " << b.lastError() << Qt::endl;
        return ExitNoDrive;
    }
    if (!drive.isEmpty()) {
        *address = driveAddress(b, drive);
    } else if (!b.deviceList().isEmpty()) {
        *address = b.deviceList().first();
    } else {
        // The notes may explain why a drive is missing, so they are printed before the plain
        // failure.
        for (const QString &note : b.driveNotes())
            cx.err << note << Qt::endl;
        cx.err << "fmreport: no drive found" << Qt::endl;
        return ExitNoDrive;
    }
    if (!b.selectDevice(*address)) {
        cx.err << "fmreport: " << b.lastError() << Qt::endl;
        // For an image file the recorder's own message is followed by what fileDriveProblem()
        // finds wrong with the path, if anything.
        if (address->startsWith(QLatin1String("stdio:"))) {
            const QString problem = fileDriveProblem(*address);
            if (!problem.isEmpty())
                cx.err << problem << Qt::endl;
        }
        return ExitNoDrive;
    }
    return ExitOk;
}

// Records the staged files into the selected drive as one session and, with
// verify, reads it back; prints the recorder's log lines as they come.
int recordSession(CliContext &cx, DiscRecorder &b, const QString &address, bool verify)
{
    // The loop is also the context object of the connections below. They end when it is destroyed
    // on return, so no lambda can run later with references to dead locals.
    QEventLoop loop;
    QString error;
    bool ended = false;
    QObject::connect(&b, &DiscRecorder::logLine, &loop,
                     [&](QObject *, const QString &line) { cx.out << line << Qt::endl; });
    QObject::connect(&b, &DiscRecorder::finalizingTrack, &loop,
                     [&](QObject *) { cx.out << "Finalizing the session" << Qt::endl; });
    // Carries the outcome out of the signal: an empty text means success. The other two
    // connections only print.
    QObject::connect(&b, &DiscRecorder::writeFinished, &loop, [&](QObject *, const QString &e) {
        error = e;
        ended = true;
        loop.quit();
    });
    // Polls the interrupt flag ten times a second while the loop runs. An interrupt only asks for
    // cancellation; the function still waits for writeFinished. cancelWrite() may be called again
    // on later ticks until then.
    QTimer interrupt;
    QObject::connect(&interrupt, &QTimer::timeout, &loop, [&] {
        if (cx.interrupted())
            b.cancelWrite();
    });
    interrupt.start(100);

    cx.out << "Recording " << b.fileCount() << " file(s) into " << address << Qt::endl;
    // writeFinished may already come during startWrite(). quit() has no effect on a loop that is
    // not yet running, so exec() would then wait for a signal that has passed; the ended flag
    // prevents that.
    if (b.startWrite() && !ended)
        loop.exec();
    if (!error.isEmpty()) {
        cx.err << "fmreport: " << error << Qt::endl;
        // The interrupt is looked at first, so a cancelled run is not reported as a recording or
        // verification failure. An interrupt that comes too late to cause an error leaves the
        // success status.
        if (cx.interrupted())
            return ExitInterrupted;
        return b.lastRunFigures().verifyFailed ? ExitVerifyFailed : ExitRecordFailed;
    }
    // Here verify only selects the wording; the read-back itself was switched on or off through
    // the recorder's options before the call.
    cx.out << (verify ? "Done: session written and verified"
                      : "Done: session written, not verified")
           << Qt::endl;
    return ExitOk;
}

} // namespace

// Handles the three forms of the command: --drives, --list and recording. Arguments and source
// files are checked before a drive is opened. Recording then needs its steps in order: options,
// staging, image, space check, write. Each step returns its own exit status on failure, with the
// reason already printed.
int runArchiveCli(CliContext &cx, const QStringList &args)
{
    CommandOptions opts(
        cx, QStringLiteral("archive"), QStringLiteral("[--drive DRIVE] [--no-verify] FILE..."),
        QStringLiteral("Records the files as one new session on top of the last (the burn\n"
                       "window's rules), reads it back and compares each file with its source.\n"
                       "archive --list [--drive DRIVE] prints the sessions and the files of the\n"
                       "last one; archive --drives lists the drives. Exit 0 only for a\n"
                       "session written and verified."));
    const QCommandLineOption driveOpt =
        opts.add({QStringLiteral("drive")},
                 QStringLiteral("An optical drive (/dev/sr0; on Windows a writer's letter, E:) "
                                "or an image file as in [Burner] DriveN= "
                                "(stdio:/srv/fm.iso). Default: the first drive found."),
                 QStringLiteral("DRIVE"));
    const QCommandLineOption noVerifyOpt =
        opts.add({QStringLiteral("no-verify")}, QStringLiteral("Do not read the session back."));
    const QCommandLineOption listOpt =
        opts.add({QStringLiteral("list")},
                 QStringLiteral("List the sessions and the files of the last one."));
    const QCommandLineOption drivesOpt =
        opts.add({QStringLiteral("drives")},
                 QStringLiteral("List the drives the burn window offers (writers with their "
                                "model, then image files) and why any is missing."));
    if (!opts.parse(args))
        return opts.status();
    const QStringList files = opts.positional();
    const bool list = opts.isSet(listOpt);
    // Listing drives selects none of them. Names go to standard output and notes to standard
    // error, so a script can read the names alone.
    if (opts.isSet(drivesOpt)) {
        if (list || !files.isEmpty())
            return opts.usageError(QStringLiteral("--drives takes no FILE and no --list"));
        DiscRecorder b;
        if (!b.initializeDevices()) {
            cx.err << "fmreport: " << b.lastError() << Qt::endl;
            return ExitNoDrive;
        }
        for (const QString &entry : b.deviceList())
            cx.out << entry << Qt::endl;
        for (const QString &note : b.driveNotes())
            cx.err << note << Qt::endl;
        return b.deviceList().isEmpty() ? ExitNoDrive : ExitOk;
    }
    if (list && !files.isEmpty())
        return opts.usageError(QStringLiteral("--list takes no FILE"));
    // With neither files nor --list there is nothing to do; this also keeps an empty session from
    // being recorded.
    if (!list && files.isEmpty())
        return opts.usageError(QStringLiteral("takes FILE... to record, or --list"));
    // With --list the file list is empty at this point, so the loop over the files has nothing to
    // test.
    const int sources = checkSources(cx, files);
    if (sources != ExitOk)
        return sources;

    DiscRecorder b;
    QString address;
    // An empty --drive value acts like a missing one: the first drive found is taken.
    const int opened =
        openDrive(cx, b, opts.isSet(driveOpt) ? opts.value(driveOpt) : QString(), &address);
    if (opened != ExitOk)
        return opened;
    if (list)
        return listSessions(cx, b);
    // The drive library finds out only when writing starts.
    if (address.startsWith(QLatin1String("stdio:"))) {
        const QString problem = fileDriveProblem(address);
        if (!problem.isEmpty()) {
            cx.err << "fmreport: " << problem << Qt::endl;
            return ExitNoDrive;
        }
    }

    // Starts from the recorder's present options and changes only verify, so its other settings
    // stay in force.
    DiscRecorder::Options options = b.options();
    // Only the command line turns the read-back off: a job that trusts exit
    // status 0 gets a verified session whatever the window's settings say.
    options.verify = !opts.isSet(noVerifyOpt);
    b.setOptions(options);
    b.stageFiles(files);
    // The image has to be prepared before the space check, which compares its size in blocks.
    if (!b.prepareImage()) {
        cx.err << "fmreport: " << b.lastError() << Qt::endl;
        return ExitRecordFailed;
    }
    const qint64 free = b.freeBlocks();
    // An image that exactly fills the free space is accepted. Blocks are counted as 2 KB each in
    // the message, so 1000 blocks are shown as 2000 KB.
    if (b.imageBlocks() > free) {
        cx.err << "fmreport: not enough space on the disc: required " << b.imageBlocks() * 2
               << " KB, available " << free * 2 << " KB" << Qt::endl;
        return ExitRecordFailed;
    }
    return recordSession(cx, b, address, options.verify);
}

} // namespace fm
