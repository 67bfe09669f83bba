// Sizes, writes, verifies, ejects and lists sessions on drives addressed by a letter such as "E:".
// Control centres on serviceBuild, which turns the staged tree and the disc's last session into an
// image stream held by a ServiceRun. It runs first under servicePrepare, to learn the size and
// padding, and again under serviceStartWrite, for the stream that is written. The writer thread
// then pulls that stream into the service, imports the session back if verifying, and reports
// through finishRun. The other methods find the service's writer id in m_serviceIds, so
// addServiceDrives has to fill it first.
#define _FILE_OFFSET_BITS 64
#include <cstdint>
#include <cstdlib>

// Without libburn.h in this file, libisofs declares its burn_source itself.
#define LIBISOFS_WITHOUT_LIBBURN
#include <libisofs/libisofs.h>

// The recorder on writers of the system's recording service (Windows): the
// session image is made here by libisofs, as for libburn's drives, with the
// last session imported through the drive's volume and the new one placed at
// the disc's next writable address; the service only writes it. Manifest,
// read-back and messages are the recorder's own, as on every drive.
#include "archive/DiscRecorder.h"

#include "archive/BurnMessages.h"
#include "archive/Manifest.h"
#include "archive/RecordingService.h"
#include "archive/RecordingTree.h"
#include "archive/SessionCheck.h"
#include "base/Texts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace fm {

namespace {

// Bytes per block; sizes from the stream are in bytes, while addresses and free space on the disc
// are in blocks.
const qint64 kBlock = 2048;
const int kMinImageBlocks = 300;
const int kMinPostGap = 150;

// Accepts "E:" but not "e:", "E:\" or "/dev/sr0"; serviceDrive tells the two kinds of drive apart
// by this form alone.
bool isDriveLetter(const QString &address)
{
    static const QRegularExpression letter(QStringLiteral("^[A-Z]:$"));
    return letter.match(address).hasMatch();
}

// libisofs reads the last session through this, block by block.
struct ReaderSource
{
    // Held by value, so the source does not depend on the caller's variable staying alive.
    MediumReader read;
};

// The reader is ready as soon as it is built, so opening and closing have nothing to do, but
// libisofs still calls both.
int sourceOpen(IsoDataSource *)
{
    return ISO_SUCCESS;
}

int sourceClose(IsoDataSource *)
{
    return ISO_SUCCESS;
}

// Turns a block address into a byte offset: block 16 is read from byte 32768. The address is
// widened before multiplying, since from block 2097152 (4 GiB) on the product no longer fits in 32
// bits.
int sourceRead(IsoDataSource *src, uint32_t lba, uint8_t *buffer)
{
    QString error;
    auto *s = static_cast<ReaderSource *>(src->data);
    return s->read(qint64(lba) * kBlock, reinterpret_cast<char *>(buffer), kBlock, &error)
               ? ISO_SUCCESS
               : int(ISO_DATA_SOURCE_FAILURE);
}

// Pairs with the new in importSession; libisofs calls it when the last reference to the source is
// dropped.
void sourceFree(IsoDataSource *src)
{
    delete static_cast<ReaderSource *>(src->data);
}

// A new image holding the tree of the session at startBlock (none when
// startBlock < 0); null with error set when it cannot be read.
IsoImage *importSession(const MediumReader &read, qint64 startBlock, QString *error)
{
    IsoImage *image = nullptr;
    if (iso_image_new("", &image) < 0) {
        *error = QStringLiteral("out of memory");
        return nullptr;
    }
    // The empty image serves a disc without a session to carry over. As with an imported one, the
    // caller owns it and must unref it.
    if (startBlock < 0)
        return image;
    // Allocated with calloc because iso_data_source_unref releases the struct itself with free(),
    // after free_data has deleted the reader.
    auto *src = static_cast<IsoDataSource *>(calloc(1, sizeof(IsoDataSource)));
    src->version = 0;
    src->refcount = 1;
    src->open = sourceOpen;
    src->close = sourceClose;
    src->read_block = sourceRead;
    src->free_data = sourceFree;
    src->data = new ReaderSource{read};
    IsoReadOpts *ro = nullptr;
    iso_read_opts_new(&ro, 0);
    iso_read_opts_set_start_block(ro, uint32_t(startBlock));
    iso_read_opts_set_no_iso1999(ro, 1);
    // Clears what earlier calls left queued, so that the text taken on failure belongs to this
    // import.
    discardMessages();
    const int r = iso_image_import(image, src, ro, nullptr);
    iso_read_opts_free(ro);
    // Gives up this function's reference only; the image keeps its own for as long as its files
    // may still be read through the source.
    iso_data_source_unref(src);
    if (r < 0) {
        *error = takeMessages();
        if (error->isEmpty())
            *error = QStringLiteral("no ISO 9660 session at block %1").arg(startBlock);
        iso_image_unref(image);
        return nullptr;
    }
    // Warnings from an import that succeeded must not turn up in the error text of a later step.
    discardMessages();
    return image;
}

// Drops one reference and frees the source with the last one; null is accepted. Cancelling comes
// first because it needs the source's data, which free_data destroys.
void releaseSource(burn_source *source, bool cancel)
{
    if (!source)
        return;
    // The cancel member exists from version 1 of the struct on, so the version is tested before
    // the pointer is read.
    if (cancel && source->version >= 1 && source->cancel)
        source->cancel(source);
    if (--source->refcount < 1) {
        if (source->free_data)
            source->free_data(source);
        free(source);
    }
}

} // namespace

// A prepared session: its image stream and where it goes.
struct DiscRecorder::ServiceRun
{
    // One owned reference, released by the destructor. A copied ServiceRun would release it twice,
    // so runs are handed on by pointer.
    burn_source *source = nullptr;
    qint64 startBlock = 0;
    // Full length of the stream, including any padding blocks asked for in serviceBuild.
    qint64 bytes = 0;
    qint64 freeBlocks = 0;
    // Cancels because the stream may not have been read to its end, as after a size-only build;
    // its generator would otherwise wait for a reader.
    ~ServiceRun() { releaseSource(source, true); }
};

bool DiscRecorder::serviceDrive() const
{
    return isDriveLetter(m_address);
}

// Appends to m_entries and m_addresses in step, so one index serves both, and leaves what they
// already hold. An error is noted even when some writers were found.
void DiscRecorder::addServiceDrives()
{
    m_serviceIds.clear();
    QString error;
    const QList<recordingService::Writer> found = recordingService::writers(&error);
    for (const recordingService::Writer &w : found) {
        if (!isDriveLetter(w.volume))
            continue; // a writer without a letter cannot be read back
        m_entries << QStringLiteral("%1 %2 %3").arg(w.volume, w.vendor, w.product).simplified();
        m_addresses << w.volume;
        m_serviceIds.insert(w.volume, w.uniqueId);
    }
    if (!error.isEmpty())
        m_serviceNotes << error;
}

// Fills medium for the current drive and requires it to be fit for recording. Each false return
// leaves its reason in m_lastError, which serviceBuild passes on.
bool DiscRecorder::serviceMedium(recordingService::Medium *medium)
{
    const QString id = m_serviceIds.value(m_address);
    if (id.isEmpty()) {
        m_lastError = QStringLiteral("No CD/DVD writer at %1").arg(m_address);
        return false;
    }
    QString error;
    if (!recordingService::queryMedium(id, medium, &error)) {
        m_lastError = error;
        return false;
    }
    const QString problem = recordingService::mediumProblem(m_address, *medium);
    if (!problem.isEmpty()) {
        m_lastError = problem;
        return false;
    }
    return true;
}

// Builds the session in a fixed order: query the disc, import its last session, add the staged
// tree, add the manifest, then start the stream. On failure error is set and run stays as it was;
// on success run owns the stream. pad is in blocks, and sizeOnly announces that the stream will
// not be read.
bool DiscRecorder::serviceBuild(bool sizeOnly, qint64 pad, ServiceRun *run, QString *error)
{
    recordingService::Medium medium;
    if (!serviceMedium(&medium)) {
        *error = m_lastError;
        return false;
    }
    if (m_options.manifest) {
        const Node *clash = m_root->child(QLatin1String(kManifestName));
        if (clash && !clash->folder) {
            *error = QStringLiteral("%1 cannot be recorded: %2 in the root of the disc is the "
                                    "manifest ([Burner] Manifest=1); rename the file")
                         .arg(clash->source, QLatin1String(kManifestName));
            return false;
        }
    }
    const bool appending = medium.state == recordingService::Medium::Appendable;
    const MediumReader read = recordingService::volumeReader(m_address);
    QString readError;
    // A negative start makes importSession return an empty image, which is what a disc that is not
    // appendable gets.
    qint64 importFrom = appending ? medium.lastSessionStart : -1;
    if (appending && m_sessionToImport > 0) {
        *error = QStringLiteral("The recording service gives the last session only: session %1 "
                                "cannot be carried over")
                     .arg(m_sessionToImport);
        return false;
    }
    IsoImage *image = importSession(read, importFrom, &readError);
    if (!image) {
        *error = withDetail(QStringLiteral("Cannot read the last session of the disc"), readError);
        return false;
    }
    iso_tree_set_follow_symlinks(image, 1);
    iso_image_set_volume_id(image, "");
    iso_image_set_volset_id(image, "");
    QString addError;
    bool added = addToImage(image, iso_image_get_root(image), m_root->children, &addError);
    // Both builds of a recording pass through here, so each starts without the manifest data of
    // the one before.
    m_manifest.clear();
    m_manifestSha.clear();
    m_carriedSha.clear();
    if (added && m_options.manifest) {
        std::vector<RecordedFile> now;
        recordedFiles(m_root.get(), QString(), now);
        // Paths inside the image, such as "docs/a.txt", that this session records itself, as
        // distinct from files carried over.
        QSet<QString> recordedNow;
        for (const RecordedFile &f : now)
            recordedNow.insert(f.imagePath);
        added = addManifest(image, read, !sizeOnly, recordedNow, &m_manifest, &m_manifestSha,
                            &m_carriedSha, &addError);
    }
    if (!added) {
        iso_image_unref(image);
        *error = addError;
        return false;
    }

    IsoWriteOpts *opts = nullptr;
    iso_write_opts_new(&opts, 0);
    // Level 3 lets a file be split into several extents, which files of 4 GiB and more need.
    iso_write_opts_set_iso_level(opts, 3);
    iso_write_opts_set_rockridge(opts, 1);
    if (m_options.jolietFileSystem) {
        iso_write_opts_set_joliet(opts, 1);
        iso_write_opts_set_joliet_longer_paths(opts, 1);
        iso_write_opts_set_joliet_long_names(opts, 1);
    }
    // The new session's addresses count from where it will lie on the disc;
    // the files carried over stay where earlier sessions put them.
    iso_write_opts_set_appendable(opts, appending ? 1 : 0);
    iso_write_opts_set_ms_block(opts, uint32_t(medium.nextWritable));
    // The fifo is counted in blocks of 2048 bytes: a cacheSize of 4194304 gives 2048 blocks, and
    // anything below 131072 is raised to 64.
    iso_write_opts_set_fifo_size(opts, size_t(std::max(64, m_options.cacheSize / 2048)));
    iso_write_opts_set_tail_blocks(opts, uint32_t(pad));
    if (sizeOnly)
        iso_write_opts_set_will_cancel(opts, 1);
    discardMessages();
    burn_source *source = nullptr;
    // Starts the generator, which holds its own reference to the image; that is why the image can
    // be released just below.
    const int r = iso_image_create_burn_source(image, opts, &source);
    iso_write_opts_free(opts);
    iso_image_unref(image);
    if (r < 0 || !source) {
        *error = withDetail(QStringLiteral("Cannot prepare the image"), takeMessages());
        return false;
    }
    run->source = source;
    run->startBlock = medium.nextWritable;
    run->bytes = source->get_size(source);
    run->freeBlocks = medium.freeBlocks;
    return true;
}

// Keeps the figures and drops the stream: run is local, so its destructor cancels the generator on
// return. Storing the tree's generation lets serviceStartWrite see whether the figures still hold.
bool DiscRecorder::servicePrepare()
{
    ServiceRun run;
    QString error;
    if (!serviceBuild(true, 0, &run, &error)) {
        m_lastError = error;
        return false;
    }
    const qint64 sectors = run.bytes / kBlock;
    // The padding is at least 150 blocks and brings a short image up to 300: 100 sectors get 200,
    // while 1000 sectors get 150 and make 1150.
    m_servicePad =
        m_options.writePostGap ? std::max<qint64>(kMinPostGap, kMinImageBlocks - sectors) : 0;
    m_imageBlocks = sectors + m_servicePad;
    m_preparedGeneration = m_treeGeneration;
    return true;
}

// Returns 0 both for a full disc and when the disc cannot be queried. The busy test comes first,
// so a running recording is not disturbed by a query.
quint32 DiscRecorder::serviceFreeBlocks()
{
    recordingService::Medium medium;
    if (m_busy.load() || !serviceMedium(&medium))
        return 0;
    // Saturates instead of wrapping: a negative count becomes 0, and one beyond 32 bits becomes
    // 4294967295.
    return quint32(std::clamp<qint64>(medium.freeBlocks, 0, 0xffffffffLL));
}

bool DiscRecorder::serviceStartWrite()
{
    // insertFile and clearImage advance the tree's generation, so figures from before such a
    // change are not reused. This must precede serviceBuild, which takes m_servicePad.
    if (m_preparedGeneration != m_treeGeneration && !prepareImage())
        return failStart(m_lastError);
    // The padding keeps the end of a short session readable on CDs written
    // track at once, as libburn's post-gap does.
    auto run = std::make_shared<ServiceRun>();
    QString error;
    if (!serviceBuild(false, m_servicePad, run.get(), &error))
        return failStart(error);
    // The padding went in as tail blocks and is already part of the stream's size, so it is not
    // added again.
    m_imageBlocks = run->bytes / kBlock;
    const qint64 free = m_freeOverride ? qint64(*m_freeOverride) : run->freeBlocks;
    // Refused before a byte is written: a session that does not fit would
    // leave the disc with an unfinished one.
    if (m_imageBlocks > free)
        return failStart(QStringLiteral("Not enough space on the disc: required %1 KB, "
                                        "available %2 KB")
                             .arg(m_imageBlocks * 2)
                             .arg(free * 2));

    // Collected before the thread starts, so verification compares with the tree as it was
    // recorded. It stays empty when verifying is off.
    auto recorded = std::make_shared<std::vector<RecordedFile>>();
    if (m_options.verify) {
        recordedFiles(m_root.get(), QString(), *recorded);
        if (m_options.manifest) {
            recorded->erase(std::remove_if(recorded->begin(), recorded->end(),
                                           [](const RecordedFile &f) {
                                               return f.imagePath == QLatin1String(kManifestName);
                                           }),
                            recorded->end());
            // The manifest has no source file on disk, so its bytes go along in place of a path.
            recorded->push_back({QString::fromLatin1(kManifestName), QString(), m_manifest});
        }
    }
    if (m_options.jolietFileSystem) {
        QStringList cut;
        longJolietNames(m_root.get(), QString(), cut);
        for (const QString &line : std::as_const(cut))
            postLog(line);
    }
    // Reset before the thread starts; a request left from an earlier run would stop this one at
    // once.
    m_cancelService.store(false);
    m_busy.store(true);
    const QString id = m_serviceIds.value(m_address);
    const QString volume = m_address;
    // The thread gets its own copies of the id and volume, so a change of m_address does not
    // redirect a running job. m_writer must not be joinable here, since assigning over a joinable
    // std::thread terminates the program.
    m_writer = std::thread(
        [this, run, recorded, id, volume] { serviceWriterLoop(run, recorded, id, volume); });
    return true;
}

void DiscRecorder::serviceWriterLoop(std::shared_ptr<ServiceRun> run,
                                     std::shared_ptr<std::vector<RecordedFile>> recorded,
                                     const QString &id, const QString &volume)
{
    // Makes the signal go out once, whether the service's hook or the fallback after writing asks
    // first.
    std::atomic<bool> finalizing{false};
    auto raiseFinalizing = [this, &finalizing] {
        if (finalizing.exchange(true))
            return;
        // Queued, so the signal is emitted in the recorder's own thread and not in the writer's.
        QMetaObject::invokeMethod(
            this, [this] { emit finalizingTrack(this); }, Qt::QueuedConnection);
    };
    recordingService::WriteHooks hooks;
    hooks.progress = [this](qint64 bytes) {
        // Progress moves forward only: a report of 4096 after one of 8192 is ignored.
        if (bytes > m_bytesWritten.load())
            m_bytesWritten.store(bytes);
    };
    hooks.finalizing = raiseFinalizing;
    hooks.cancelRequested = [this] { return m_cancelService.load(); };
    burn_source *source = run->source;
    // Hands over at most 1 MiB per call, which also keeps the count within int: a request for
    // 5000000 bytes is cut to 1048576. The result is the number of bytes, 0 at the end of the
    // image or -1 with error set.
    const recordingService::Pull pull = [source](char *buf, qint64 max, QString *error) {
        const int n = source->read_xt(source, reinterpret_cast<unsigned char *>(buf),
                                      int(std::min<qint64>(max, 1 << 20)));
        if (n < 0) {
            *error = withDetail(QStringLiteral("the image could not be made"), takeMessages());
            return qint64(-1);
        }
        return qint64(n);
    };
    QString error = recordingService::write(id, run->bytes, pull, hooks);
    // Copied out because run is emptied next. Despite its name, written is the block where the
    // session starts, not an amount.
    const qint64 imageBytes = run->bytes;
    const qint64 written = run->startBlock;
    run.reset(); // ends the image generator

    RunFigures figures;
    if (error.isEmpty()) {
        // The last progress report may fall short of the end, so the full size is set once the
        // write has succeeded.
        m_bytesWritten.store(imageBytes);
        raiseFinalizing();
        if (m_options.verify) {
            QElapsedTimer clock;
            clock.start();
            // Read back as the next recording will import it: the session
            // the drive now calls the last.
            recordingService::Medium medium;
            QString queryError;
            // Falls back to the address the image was built for if the drive cannot be queried or
            // names no last session.
            qint64 start = written;
            if (recordingService::queryMedium(id, &medium, &queryError) &&
                medium.lastSessionStart >= 0)
                start = medium.lastSessionStart;
            const MediumReader read = recordingService::volumeReader(volume);
            QString readError;
            IsoImage *image = importSession(read, start, &readError);
            error = verifyImported(*recorded, image, readError, read);
            if (image)
                iso_image_unref(image);
            figures.verified = error.isEmpty();
            figures.verifyFailed = !error.isEmpty();
            figures.verifyMs = clock.nsecsElapsed() / 1e6;
            figures.verifiedFiles = int(recorded->size());
        } else {
            postLog(texts().burnWindowTexts[BurnText::VerifyOff]);
        }
    }
    // Reached after success and failure alike; after a failed write the figures keep their
    // defaults.
    finishRun(error, figures, *recorded);
}

bool DiscRecorder::serviceEject()
{
    const QString id = m_serviceIds.value(m_address);
    if (id.isEmpty()) {
        m_lastError = QStringLiteral("No CD/DVD writer at %1").arg(m_address);
        return false;
    }
    const QString error = recordingService::eject(id);
    if (!error.isEmpty()) {
        m_lastError = error;
        return false;
    }
    // Voids the prepared figures, because the next disc may have another writable address and
    // another last session.
    m_preparedGeneration = ~quint64(0);
    return true;
}

// Asks queryMedium directly, without the fitness check serviceMedium makes for recording. Results
// are added to sessions and files, which are not cleared here.
bool DiscRecorder::serviceReadSessions(QList<Session> *sessions, QMap<QString, qint64> *files)
{
    const QString id = m_serviceIds.value(m_address);
    recordingService::Medium medium;
    QString error;
    if (id.isEmpty() || !recordingService::queryMedium(id, &medium, &error)) {
        m_lastError =
            id.isEmpty() ? QStringLiteral("No CD/DVD writer at %1").arg(m_address) : error;
        return false;
    }
    // A blank disc is a success with nothing to list.
    if (medium.state == recordingService::Medium::Blank)
        return true;
    if (medium.state == recordingService::Medium::NoDisc) {
        m_lastError = recordingService::mediumProblem(m_address, medium);
        return false;
    }
    if (medium.lastSessionStart < 0) {
        m_lastError = QStringLiteral("The drive %1 does not tell where the last session of its "
                                     "disc starts (%2)")
                          .arg(m_address, medium.type);
        return false;
    }
    // The service names the last session only; it is listed as it is.
    const MediumReader read = recordingService::volumeReader(m_address);
    QString readError;
    IsoImage *image = importSession(read, medium.lastSessionStart, &readError);
    if (!image) {
        m_lastError = QStringLiteral("Cannot read the last session: ") + readError;
        return false;
    }
    Session s;
    // Stands for the last session, whose real number the service does not give; stageFiles passes
    // the same value to setSessionToImport.
    s.number = -1;
    s.startBlock = medium.lastSessionStart;
    const auto all = imageFiles(image);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        files->insert(it.key(), fileSize(it.value()));
    *sessions << s;
    // Released after the loop, since the sizes are read from entries that came from this image.
    iso_image_unref(image);
    return true;
}

} // namespace fm
