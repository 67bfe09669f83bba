// Records a tree of files as a session on an optical disc or in an image file, then reads it back
// if asked. Drives are listed, one is selected and acquired, the image is built once to measure it
// and again to write it, and a writer thread follows the recording to its end. While m_busy is set
// that thread owns the drive handle, and calls from outside refuse or keep off it. Signals from
// the writer thread travel as queued calls to the object's own thread. Drives of the system's
// recording service branch off early into methods of their own.
#define _FILE_OFFSET_BITS 64
#include <cstdint>

// clang-format off
// libisofs declares a global struct burn_source that clashes with libburn's
// once the burn namespace is opened, so both come before that. libisoburn.h
// needs the namespace open (libburn.h wraps its API in it under C++).
#include <libisofs/libisofs.h>
#include <libburn/libburn.h>
using namespace burn;
#include <libisoburn/libisoburn.h>
// clang-format on

#include "archive/DiscRecorder.h"

#include "archive/BurnMessages.h"
#include "archive/BurnerConfig.h"
#include "archive/DriveDiagnostics.h"
#include "archive/Manifest.h"
#include "archive/ReadBack.h"
#include "archive/RecordingService.h"
#include "archive/RecordingTree.h"
#include "archive/SessionCheck.h"
#include "base/Texts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace fm {

namespace {

// Recorders holding the library layer up. The first one initializes it, and the destructor of the
// last one shuts it down.
int g_layerUsers = 0;
bool g_layerFailure = false;
// Runs on the writer thread with the drive address, after the session is closed and before it is
// read back.
std::function<void(const QString &)> g_beforeVerify;

const qint64 kBlock = 2048;
// Both figures are blocks. Padding is at least 150 and fills a small image up to 300: 100 sectors
// get 200 more, 400 sectors get 150.
const int kMinImageBlocks = 300;
const int kMinPostGap = 150;

QByteArray encodePath(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

DiscRecorder::DiscRecorder(QObject *parent) : QObject(parent), m_root(new Node)
{
    m_root->folder = true;
}

DiscRecorder::~DiscRecorder()
{
    // The writer thread uses this object's members, so it has to end before they go. Its queued
    // result call is dropped together with the object, so no writeFinished follows.
    if (m_writer.joinable()) {
        m_cancelService.store(true);
        cancelWrite();
        m_writer.join();
    }
    if (m_layerUp) {
        // The drive must be given back while the library is still up.
        releaseDrive(false);
        if (--g_layerUsers == 0)
            isoburn_finish();
    }
}

// Affects just a recorder whose layer is not up yet; one already running carries on.
void DiscRecorder::setLayerFailureForTest(bool fail)
{
    g_layerFailure = fail;
}

void DiscRecorder::setBeforeVerifyHookForTest(std::function<void(const QString &)> hook)
{
    g_beforeVerify = std::move(hook);
}

// Returns true even when no drive turns up; what the scan learned is kept for driveNotes().
// Calling it again rebuilds the list from scratch.
bool DiscRecorder::initializeDevices()
{
    if (m_busy.load())
        return false;
    if (!m_layerUp) {
        if (g_layerFailure) {
            m_lastError = QStringLiteral("The drive layer did not start");
            return false;
        }
        // The library's setup is shared by the whole process, so it is done once. The user count
        // rises after all checks have passed, which lets a failed start be tried again.
        if (g_layerUsers == 0) {
            char msg[1024] = {0};
            if (!isoburn_initialize(msg, 0)) {
                m_lastError = withDetail(QStringLiteral("The drive layer did not start"),
                                         QString::fromLocal8Bit(msg).trimmed());
                return false;
            }
            if (!isoburn_is_compatible(isoburn_header_version_major, isoburn_header_version_minor,
                                       isoburn_header_version_micro, 0)) {
                isoburn_finish();
                m_lastError =
                    QStringLiteral("The installed libisoburn is older than the program needs");
                return false;
            }
            // Queue errors for the caller, print nothing on stderr.
            burn_msgs_set_severities(const_cast<char *>("ALL"), const_cast<char *>("NEVER"),
                                     const_cast<char *>(""));
            // libburn has to queue every severity, because awaitWriteThreadEnd() looks for a
            // notice there. From libisofs, errors from SORRY upward are enough.
            iso_set_msgs_severities(const_cast<char *>("SORRY"), const_cast<char *>("NEVER"),
                                    const_cast<char *>(""));
#ifndef Q_OS_WIN
            // Qt hands file names over in UTF-8 whatever the locale says; names in
            // the image must be converted from the same.
            iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
#endif
        }
        ++g_layerUsers;
        m_layerUp = true;
    }

    // A held drive makes the scan fail.
    releaseDrive(false);
    // m_entries and m_addresses run in parallel and must be cleared and filled together. m_address
    // stays, so the next operation can acquire the selected drive again.
    m_entries.clear();
    m_addresses.clear();
    m_scanFoundNone = false;
    m_noDriveDevices.clear();
    m_scanMessages.clear();
    m_fileDrives.clear();
    m_serviceNotes.clear();

    const BurnerConfig config = burnerConfig();
    // Each initialization sets these two switches from the settings file, over whatever m_options
    // held before.
    m_options.verify = config.verify;
    m_options.manifest = config.manifest;
    // Writers of the system's recording service (Windows) come first.
    if (config.scanDrives)
        addServiceDrives();
    if (config.scanDrives) {
        discardMessages();
        // An address whitelisted earlier would confine the scan to that one drive.
        burn_drive_clear_whitelist();
        burn_drive_info *list = nullptr;
        unsigned int count = 0;
        int ret;
        // 0 means the scan is still under way. A negative result ends the loop too and is treated
        // as a scan that added nothing, not as a failure of this method.
        while ((ret = burn_drive_scan(&list, &count)) == 0)
            sleepMs(10);
        if (ret > 0) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {0};
                // A drive without an address could not be acquired later, so it is not listed.
                if (burn_drive_d_get_adr(list[i].drive, adr) <= 0)
                    continue;
                char link[BURN_DRIVE_ADR_LEN] = {0};
                QString device = QString::fromLocal8Bit(adr);
                if (burn_lookup_device_link(adr, link, const_cast<char *>("/dev"), nullptr, 0, 0) ==
                    1)
                    device +=
                        QStringLiteral(" (") + QString::fromLocal8Bit(link) + QLatin1Char(')');
                int bus = 0, host = 0, channel = 0, target = 0, lun = 0;
                QString scsi;
                if (burn_drive_obtain_scsi_adr(adr, &bus, &host, &channel, &target, &lun) == 1)
                    scsi = QStringLiteral("%1,%2,%3 ").arg(host).arg(target).arg(lun);
                // Gives a text like "2,0,0 /dev/sr0 (/dev/cdrom) VENDOR MODEL 1.00". The numbers
                // are host, target and lun; they and the link are left out when their lookup
                // fails. simplified() closes the gaps that a blank field leaves.
                const QString entry =
                    (scsi + device + QLatin1Char(' ') +
                     QString::fromLatin1(list[i].vendor).trimmed() + QLatin1Char(' ') +
                     QString::fromLatin1(list[i].product).trimmed() + QLatin1Char(' ') +
                     QString::fromLatin1(list[i].revision).trimmed())
                        .simplified();
                m_entries << entry;
                m_addresses << QString::fromLocal8Bit(adr);
            }
            burn_drive_info_free(list);
        }
        // Both queues are emptied even when drives were found, so that remarks from the scan do
        // not turn up as the error of a later operation.
        const QStringList said = readScanMessages();
        readIsoMessages(nullptr);
        if (m_entries.isEmpty()) {
            m_scanFoundNone = true;
            m_noDriveDevices = opticalDevices();
            m_scanMessages = said;
        }
    }
    // File-backed drives are listed whether or not the scan is switched on, and their address
    // doubles as the entry text.
    for (const QString &address : config.fileDrives) {
        m_entries << address;
        m_addresses << address;
        m_fileDrives << address;
    }
    return true;
}

QStringList DiscRecorder::driveNotes() const
{
    QStringList notes;
    if (m_scanFoundNone)
        notes << explainNoDrive(m_noDriveDevices, m_scanMessages);
    notes << m_serviceNotes;
    // Checked anew on each call, unlike the scan's findings, which were stored by
    // initializeDevices().
    for (const QString &address : m_fileDrives) {
        const QString problem = fileDriveProblem(address);
        if (!problem.isEmpty())
            notes << problem;
    }
    return notes;
}

QStringList DiscRecorder::deviceList() const
{
    return m_entries;
}

// Takes an entry of deviceList() or, if the text is not in the list, uses it as a drive address.
// The new address is kept even when acquiring the drive fails.
bool DiscRecorder::selectDevice(const QString &entry)
{
    if (m_busy.load()) {
        m_lastError = QStringLiteral("A recording is running");
        return false;
    }
    const int i = m_entries.indexOf(entry);
    const QString address = i >= 0 ? m_addresses.at(i) : entry.trimmed();
    releaseDrive(false);
    m_address = address;
    // All bits set stands for "nothing prepared". The size measured before belonged to another
    // medium, so startWrite() has to measure again.
    m_preparedGeneration = ~quint64(0);
    m_imageBlocks = 0;
    return ensureDrive();
}

// Acquires the drive on first need and returns at once when it is already held, so each operation
// can call it. A service drive has no libburn handle; its medium query decides instead.
bool DiscRecorder::ensureDrive()
{
    if (serviceDrive()) {
        recordingService::Medium medium;
        return serviceMedium(&medium);
    }
    if (m_drive)
        return true;
    if (!m_layerUp) {
        m_lastError = QStringLiteral("The drive layer is not running");
        return false;
    }
    if (m_address.isEmpty()) {
        m_lastError = QStringLiteral("No drive selected");
        return false;
    }
    discardMessages();
    QByteArray adr = encodePath(m_address);
    burn_drive_info *dinfo = nullptr;
    // bit0 loads the tray.
    if (isoburn_drive_aquire(&dinfo, adr.data(), 1) <= 0) {
        m_lastError =
            withDetail(QStringLiteral("Cannot use the drive ") + m_address, takeMessages());
        return false;
    }
    // m_drive points to the drive described by this array, so the two are kept and given up
    // together in releaseDrive().
    m_dinfo = dinfo;
    m_drive = dinfo[0].drive;
    return true;
}

// Does nothing without a held drive. Clearing both pointers is what makes ensureDrive() acquire
// afresh instead of using a released handle.
void DiscRecorder::releaseDrive(bool eject)
{
    if (!m_drive)
        return;
    isoburn_drive_release(m_drive, eject ? 1 : 0);
    burn_drive_info_free(m_dinfo);
    m_drive = nullptr;
    m_dinfo = nullptr;
}

// Imports an earlier session, adds the tree and the manifest to it and prepares the result for
// writing. On success the caller must free *disc, and with sizeOnly also cancel the prepared
// write. On failure *disc is null and *error holds the reason.
bool DiscRecorder::buildImage(bool sizeOnly, burn_disc **disc, QString *error)
{
    *disc = nullptr;
    if (!ensureDrive()) {
        *error = m_lastError;
        return false;
    }
    if (m_options.manifest) {
        // The manifest would take the place of the user's file of that name.
        const Node *clash = m_root->child(QLatin1String(kManifestName));
        if (clash && !clash->folder) {
            *error = QStringLiteral("%1 cannot be recorded: %2 in the root of the disc is the "
                                    "manifest ([Burner] Manifest=1); rename the file")
                         .arg(clash->source, QLatin1String(kManifestName));
            return false;
        }
    }
    discardMessages();

    const auto status = isoburn_disc_get_status(m_drive);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE && status != BURN_DISC_FULL) {
        *error = QStringLiteral("No usable disc in the drive ") + m_address;
        return false;
    }
    // The library takes an image file whose start it cannot read for blank,
    // and would record a first session over whatever the file holds. Only a
    // missing or empty file is blank.
    if (status == BURN_DISC_BLANK && m_address.startsWith(QLatin1String("stdio:"))) {
        // The prefix "stdio:" is six characters long. isFile() leaves out device files, whose
        // reported size would say nothing about their content.
        const QFileInfo file(m_address.mid(6));
        if (file.isFile() && file.size() > 0) {
            *error = QStringLiteral("The image file %1 is not empty (%2 bytes) but holds no "
                                    "readable session (not an ISO 9660 image or damaged at its "
                                    "start); nothing was recorded and the file was left as it is")
                         .arg(file.filePath())
                         .arg(file.size());
            return false;
        }
    }

    // A read of a written medium imports into the image object the drive
    // already holds, and the previous import's data source (with its 2 MiB
    // cache) is never released. A blank read first replaces that object.
    isoburn_read_opts *ro = nullptr;
    isoburn_ropt_new(&ro, 0); // pretends a blank medium
    isoburn_read_image(m_drive, ro, nullptr);
    isoburn_ropt_destroy(&ro, 0);

    isoburn_ropt_new(&ro, 0);
    // Without an extension bit the library pretends a blank disc and the
    // last session would not be carried over.
    isoburn_ropt_set_extensions(ro, isoburn_ropt_noiso1999);
    // The session has to be chosen before the read below. Mode 1 makes the library take the text
    // as a session number; without this call it imports the last session.
    if (m_sessionToImport > 0 && status != BURN_DISC_BLANK) {
        QByteArray n = QByteArray::number(m_sessionToImport);
        if (isoburn_set_msc1(m_drive, 1, n.data(), 0) <= 0) {
            isoburn_ropt_destroy(&ro, 0);
            *error = withDetail(
                QStringLiteral("There is no session %1 on the disc").arg(m_sessionToImport),
                takeMessages());
            return false;
        }
    }
    IsoImage *image = nullptr;
    int r = isoburn_read_image(m_drive, ro, &image);
    isoburn_ropt_destroy(&ro, 0);
    if (r <= 0) {
        *error =
            withDetail(QStringLiteral("Cannot read the last session of the disc"), takeMessages());
        return false;
    }
    discardMessages(); // a blank disc leaves a harmless note

    // A symbolic link in the source is recorded as what it points to, not as a link.
    iso_tree_set_follow_symlinks(image, 1);
    // No label or other identification text.
    iso_image_set_volume_id(image, "");
    iso_image_set_volset_id(image, "");
    QString addError;
    bool added = addToImage(image, iso_image_get_root(image), m_root->children, &addError);
    // An image is built once for its size and again for the recording, so what the earlier pass
    // left must not mix with this one.
    m_manifest.clear();
    m_manifestSha.clear();
    m_carriedSha.clear();
    if (added && m_options.manifest) {
        std::vector<RecordedFile> now;
        recordedFiles(m_root.get(), QString(), now);
        QSet<QString> recordedNow;
        for (const RecordedFile &f : now)
            recordedNow.insert(f.imagePath);
        added = addManifest(image, mediumReader(m_drive), !sizeOnly, recordedNow, &m_manifest,
                            &m_manifestSha, &m_carriedSha, &addError);
    }
    iso_image_unref(image); // the drive keeps its own reference
    if (!added) {
        *error = addError;
        return false;
    }

    isoburn_imgen_opts *opts = nullptr;
    isoburn_igopt_new(&opts, 0);
    // Level 3 lets a file span several extents, which files of 4 GiB and more need.
    isoburn_igopt_set_level(opts, 3);
    int ext = isoburn_igopt_rockridge;
    if (m_options.jolietFileSystem)
        ext |= isoburn_igopt_joliet;
    // Tells the library that this image is going to be cancelled and not written.
    if (sizeOnly)
        ext |= isoburn_igopt_will_cancel;
    isoburn_igopt_set_extensions(opts, ext);
    // Plain Joliet stops at 64 characters for a name and 240 for a path; these flags raise both
    // limits.
    if (m_options.jolietFileSystem)
        isoburn_igopt_set_relaxed(opts, isoburn_igopt_joliet_long_names |
                                            isoburn_igopt_joliet_longer_paths);
    // The library counts the buffer in blocks of 2 KiB, so cacheSize is a number of blocks, not
    // bytes.
    isoburn_igopt_set_fifo_size(opts, m_options.cacheSize);
    r = isoburn_prepare_disc(m_drive, disc, opts);
    isoburn_igopt_destroy(&opts, 0);
    if (r <= 0) {
        *disc = nullptr;
        *error = withDetail(QStringLiteral("Cannot prepare the image"), takeMessages());
        return false;
    }
    return true;
}

// Measures the image for the current tree and leaves its size, padding included, in m_imageBlocks.
// The old result is voided first, so a failure leaves nothing that looks prepared.
bool DiscRecorder::prepareImage()
{
    m_imageBlocks = 0;
    m_preparedGeneration = ~quint64(0);
    if (m_busy.load()) {
        m_lastError = QStringLiteral("A recording is running");
        return false;
    }
    if (serviceDrive())
        return servicePrepare();
    burn_disc *disc = nullptr;
    QString error;
    if (!buildImage(true, &disc, &error)) {
        m_lastError = error;
        return false;
    }
    const qint64 sectors = burn_disc_get_sectors(disc);
    // The image was built for its sector count alone, so the pending write is withdrawn and the
    // disc freed here.
    isoburn_cancel_prepared_write(m_drive, nullptr, 0);
    burn_disc_free(disc);
    qint64 blocks = sectors;
    if (m_options.writePostGap)
        blocks += std::max<qint64>(kMinPostGap, kMinImageBlocks - sectors);
    m_imageBlocks = blocks;
    // Ties the size to this state of the tree. Once m_treeGeneration moves on, startWrite()
    // measures again.
    m_preparedGeneration = m_treeGeneration;
    return true;
}

// Returns free blocks of 2048 bytes. 0 can mean a full disc, no usable drive or a running
// recording, so it is not proof of a full disc. An override is returned before any of these
// checks.
quint32 DiscRecorder::freeBlocks()
{
    if (m_freeOverride)
        return *m_freeOverride;
    if (serviceDrive())
        return serviceFreeBlocks();
    if (m_busy.load() || !ensureDrive())
        return 0;
    const auto status = isoburn_disc_get_status(m_drive);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE)
        return 0;
    // 4,700,372,992 free bytes give 2,295,104 blocks. From 8 TiB on the count no longer fits 32
    // bits, and the clamp reports the maximum instead of a wrapped small number.
    const qint64 blocks = isoburn_disc_available_space(m_drive, nullptr) / kBlock;
    return quint32(std::clamp<qint64>(blocks, 0, std::numeric_limits<quint32>::max()));
}

// Reports a failed start both by signal and by return value. The signal is emitted directly, so
// connected slots can run before startWrite() has returned.
bool DiscRecorder::failStart(const QString &error)
{
    m_lastError = error;
    emit writeFinished(this, error);
    return false;
}

// When this returns true on a libburn drive, the outcome follows later through writeFinished. When
// it returns false, writeFinished has already been emitted.
bool DiscRecorder::startWrite()
{
    if (m_busy.load())
        return failStart(QStringLiteral("A recording is running"));
    // A finished run's thread may still wait for the queued call that joins it. Assigning a new
    // thread over a joinable one would terminate the program.
    if (m_writer.joinable())
        m_writer.join();
    m_bytesWritten.store(0);
    if (serviceDrive())
        return serviceStartWrite();
    if (m_preparedGeneration != m_treeGeneration && !prepareImage())
        return failStart(m_lastError);
    const qint64 prepared = m_imageBlocks;

    burn_disc *disc = nullptr;
    QString error;
    if (!buildImage(false, &disc, &error))
        return failStart(error);

    const qint64 sectors = burn_disc_get_sectors(disc);
    qint64 pad = 0;
    if (m_options.writePostGap) {
        // The same rule as in prepareImage(), so both sizes can be compared. An image of 100
        // sectors gets 200 blocks, which the track below takes as a tail of 409,600 zero bytes.
        pad = std::max<qint64>(kMinPostGap, kMinImageBlocks - sectors);
        int nSessions = 0, nTracks = 0;
        burn_session **sessions = burn_disc_get_sessions(disc, &nSessions);
        burn_track **tracks =
            nSessions > 0 ? burn_session_get_tracks(sessions[0], &nTracks) : nullptr;
        if (nTracks > 0)
            burn_track_define_data(tracks[0], 0, int(pad * kBlock), 0, BURN_MODE1);
    }
    m_imageBlocks = sectors + pad;

    // The libraries do not refuse an image larger than the medium: they fail
    // part-way. The files may have grown since the size was checked.
    const qint64 free = m_freeOverride ? qint64(*m_freeOverride)
                                       : isoburn_disc_available_space(m_drive, nullptr) / kBlock;
    // Stops just an image that has grown: measured at 1000 blocks, now 1200, with 1100 free. One
    // that kept its size is not compared with the free space here, so the caller has to do that
    // beforehand.
    if (m_imageBlocks > prepared && m_imageBlocks > free) {
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        burn_disc_free(disc);
        return failStart(QStringLiteral("Not enough space on the disc"));
    }

    burn_write_opts *opts = burn_write_opts_new(m_drive);
    burn_write_opts_set_simulate(opts, m_options.testWrite ? 1 : 0);
    // Multi keeps the disc open for further sessions; finalizing closes it for good.
    burn_write_opts_set_multi(opts, m_options.finalizeDisc ? 0 : 1);
    burn_write_opts_set_underrun_proof(opts, m_options.underrunProtection ? 1 : 0);
    burn_write_opts_set_perform_opc(opts, m_options.performOpc ? 1 : 0);
    // Smooth progress on file-backed drives: sync every MiB.
    burn_write_opts_set_stdio_fsync(opts, 512);
    burn_drive_set_speed(m_drive, m_options.readSpeed, m_writeSpeed);

    discardMessages();
    isoburn_disc_write(opts, disc);
    auto state = burn_drive_get_status(m_drive, nullptr);
    while (state == BURN_DRIVE_SPAWNING) {
        sleepMs(5);
        state = burn_drive_get_status(m_drive, nullptr);
    }
    // Idle right after the start means either a failure or a recording so short that it is already
    // over. Only the first is handled here; the second goes on to the writer thread, which finds
    // the drive idle at once.
    if (state == BURN_DRIVE_IDLE && !isoburn_drive_wrote_well(m_drive)) {
        QStringList errors;
        awaitWriteThreadEnd(&errors, 500); // if a thread was started at all
        readIsoMessages(&errors);
        const QString detail = joinMessages(errors);
        burn_write_opts_free(opts);
        burn_disc_free(disc);
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        // Re-read the drive so the failed attempt leaves no stale state.
        releaseDrive(false);
        return failStart(withDetail(QStringLiteral("Writing did not start"), detail));
    }

    // What the read-back compares, fixed now: the list may change while the
    // recording runs.
    auto recorded = std::make_shared<std::vector<RecordedFile>>();
    if (m_options.verify) {
        recordedFiles(m_root.get(), QString(), *recorded);
        if (m_options.manifest) {
            // A listed entry at the manifest's path gives way to the manifest itself. Its empty
            // source marks content that is compared from memory and not from a file.
            recorded->erase(std::remove_if(recorded->begin(), recorded->end(),
                                           [](const RecordedFile &f) {
                                               return f.imagePath == QLatin1String(kManifestName);
                                           }),
                            recorded->end());
            recorded->push_back({QString::fromLatin1(kManifestName), QString(), m_manifest});
        }
    }

    // Said before the write, in the log of the window and the command line.
    if (m_options.jolietFileSystem) {
        QStringList cut;
        longJolietNames(m_root.get(), QString(), cut);
        for (const QString &line : std::as_const(cut))
            postLog(line);
    }

    // Set before the thread exists, so no call can touch the drive between the two. finishRun()
    // clears it.
    m_busy.store(true);
    {
        std::lock_guard<std::mutex> lock(m_cancelLock);
        m_cancelTarget = m_drive;
    }
    const qint64 imageBytes = m_imageBlocks * kBlock;
    // The thread takes over disc and opts and frees them. The byte count is passed by value
    // because prepareImage() resets m_imageBlocks even when it refuses during a recording.
    m_writer = std::thread(
        [this, disc, opts, imageBytes, recorded] { writerLoop(disc, opts, imageBytes, recorded); });
    return true;
}

// Can be called from either thread; the queued call has logLine emitted on the object's own
// thread.
void DiscRecorder::postLog(const QString &line)
{
    QMetaObject::invokeMethod(
        this, [this, line] { emit logLine(this, line); }, Qt::QueuedConnection);
}

// Follows the recording on the writer thread, closes the session, re-reads the drive and verifies.
// An empty error text means success so far, and the later steps depend on it.
void DiscRecorder::writerLoop(burn_disc *disc, burn_write_opts *opts, qint64 imageBytes,
                              std::shared_ptr<std::vector<RecordedFile>> recorded)
{
    bool finalizing = false;
    // The condition below can hold for many polls in a row; the flag keeps the signal to one per
    // run.
    auto raiseFinalizing = [this, &finalizing] {
        if (finalizing)
            return;
        finalizing = true;
        QMetaObject::invokeMethod(
            this, [this] { emit finalizingTrack(this); }, Qt::QueuedConnection);
    };

    QStringList errors;
    burn_progress p;
    for (;;) {
        const auto state = burn_drive_get_status(m_drive, &p);
        if (state == BURN_DRIVE_IDLE)
            break;
        readBurnMessages(&errors); // keeps the queue short during long writes
        // The count is only ever raised during the loop, so progress never runs backwards.
        if (p.buffered_bytes > m_bytesWritten.load())
            m_bytesWritten.store(p.buffered_bytes);
        // All sectors passed counts as finalizing as well, for example 1200 of 1200. The test for
        // sectors above 0 keeps the start, where both may be 0, from matching.
        if (state == BURN_DRIVE_CLOSING_TRACK || state == BURN_DRIVE_CLOSING_SESSION ||
            state == BURN_DRIVE_WRITING_LEADOUT || (p.sectors > 0 && p.sector >= p.sectors))
            raiseFinalizing();
        sleepMs(20);
    }

    // Error texts can still arrive after the drive reads idle. The wait collects them and gives up
    // after about ten seconds.
    awaitWriteThreadEnd(&errors, 10000);
    {
        // From here the drive is re-read and replaced: nothing left to cancel.
        std::lock_guard<std::mutex> lock(m_cancelLock);
        m_cancelTarget = nullptr;
    }

    const bool wroteWell = isoburn_drive_wrote_well(m_drive) == 1;
    QString error;
    if (!wroteWell) {
        readIsoMessages(&errors);
        error = withDetail(QStringLiteral("Writing failed"), joinMessages(errors));
    }
    // Makes the new session the one a reader sees (the superblock copy at
    // the start of a file-backed or overwritable medium). Never after a
    // failed write: the copy would then point readers at a broken session
    // instead of the last good one.
    const int activated = wroteWell ? isoburn_activate_session(m_drive) : 1;
    burn_disc_free(disc);
    burn_write_opts_free(opts);
    const int synced = isoburn_sync_after_write(m_drive, nullptr, 0);
    // The first error wins: after a failed write the results of closing are ignored and their
    // messages dropped.
    if (error.isEmpty() && (activated <= 0 || synced <= 0))
        error = withDetail(QStringLiteral("Closing the session failed"), takeMessages());
    else
        discardMessages();

    // Read the medium again: without it the next session would be placed
    // over this one.
    QByteArray adr = encodePath(m_address);
    if (isoburn_drive_aquire(&m_dinfo, adr.data(), 1 | 256) > 0) {
        m_drive = m_dinfo[0].drive;
    } else {
        // The session is already closed by now, so this alone does not fail the run. With
        // verification on, the missing drive is reported below.
        releaseDrive(false); // acquired afresh by the next operation
        discardMessages();
    }

    if (error.isEmpty()) {
        // Brings the progress to the full size, padding included, whatever the last poll saw.
        m_bytesWritten.store(imageBytes);
        raiseFinalizing(); // file-backed drives never report a closing state
    }
    RunFigures figures;

    if (error.isEmpty() && m_options.verify) {
        // m_busy is still set during the read-back, so other calls stay off the drive until it is
        // over.
        if (g_beforeVerify)
            g_beforeVerify(m_address);
        QElapsedTimer clock;
        clock.start();
        if (!m_drive) {
            const auto &t = texts().burnWindowTexts;
            error = formatText(t[BurnText::VerifyFailed], {t[BurnText::FailedDriveUnreadable]});
            postLog(t[BurnText::VerifyDriveUnreadable]);
        } else {
            // A mismatch makes the whole run end with an error, although the session stays on the
            // medium.
            error = verifySession(*recorded);
        }
        figures.verified = error.isEmpty();
        figures.verifyFailed = !error.isEmpty();
        figures.verifyMs = clock.nsecsElapsed() / 1e6;
        figures.verifiedFiles = int(recorded->size());
    } else if (error.isEmpty()) {
        postLog(texts().burnWindowTexts[BurnText::VerifyOff]);
    }
    finishRun(error, figures, *recorded);
}

// The end of every run, on the writer thread: the figures completed, the
// recorder idle again, and the outcome handed to the window thread.
void DiscRecorder::finishRun(const QString &error, RunFigures figures,
                             const std::vector<RecordedFile> &recorded)
{
    // Content held in memory counts by its own length, a file by its size on disk at this moment.
    // With verification off the list is empty and the sum stays 0.
    for (const RecordedFile &f : recorded)
        figures.verifiedBytes += f.source.isEmpty() ? f.content.size() : QFileInfo(f.source).size();

    // From here on a new startWrite() is accepted, even before the call queued below has run, so
    // this thread must not touch the drive any more.
    m_busy.store(false);
    const auto self = std::this_thread::get_id();
    QMetaObject::invokeMethod(
        this,
        [this, error, self, figures] {
            // startWrite() may have joined this thread and started another by now. Without
            // comparing ids, the join would block the object's thread until that new recording
            // ends.
            if (m_writer.joinable() && m_writer.get_id() == self)
                m_writer.join();
            // Stored before the signal, so a slot of writeFinished already reads this run's
            // figures.
            m_figures = figures;
            if (!error.isEmpty())
                m_lastError = error;
            emit writeFinished(this, error);
        },
        Qt::QueuedConnection);
}

// Only asks for the stop and returns; the outcome still comes through writeFinished.
void DiscRecorder::cancelWrite()
{
    // Cancelling is one of the few calls allowed while the writer runs; the
    // writer thread owns m_drive meanwhile.
    if (m_busy.load() && serviceDrive())
        m_cancelService.store(true);
    // writerLoop() clears the target under the same lock before it replaces the drive, so the
    // handle cannot go away during the cancel call.
    std::lock_guard<std::mutex> lock(m_cancelLock);
    if (m_cancelTarget)
        burn_drive_cancel(m_cancelTarget);
}

bool DiscRecorder::ejectDisc()
{
    if (m_busy.load()) {
        m_lastError = QStringLiteral("A recording is running");
        return false;
    }
    if (serviceDrive())
        return serviceEject();
    // Ejecting is done as part of the release, so the drive has to be held first.
    if (!m_drive && !ensureDrive())
        return false;
    releaseDrive(true);
    // Another disc may be inserted next, and the measured size depends on the sessions already on
    // it.
    m_preparedGeneration = ~quint64(0);
    return true;
}

} // namespace fm
