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

#include "archive/BurnerConfig.h"
#include "archive/DriveDiagnostics.h"
#include "archive/SessionCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fm {

namespace {

int g_layerUsers = 0;
bool g_layerFailure = false;
std::function<void(const QString &)> g_beforeVerify;
const char kManifestName[] = "SHA256SUMS";

const qint64 kBlock = 2048;
const int kMinImageBlocks = 300;
const int kMinPostGap = 150;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QByteArray encodePath(const QString &path)
{
    return QFile::encodeName(path);
}

// libburn's notice that its write thread has ended. Its drive state reads
// IDLE a little earlier, while the thread still winds down; touching the
// drive in that gap crashes now and then.
const int kWriteThreadEnded = 0x00020178;

bool isError(const char *severity)
{
    return !strcmp(severity, "SORRY") || !strcmp(severity, "FAILURE") ||
           !strcmp(severity, "FATAL") || !strcmp(severity, "ABORT");
}

// Empties libburn's queue (every severity is queued), handing each message
// to seen(code, severity, text).
template <typename Seen> void takeBurnMessages(Seen &&seen)
{
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, osErrno = 0;
    while (burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) == 1)
        seen(code, severity, QString::fromLocal8Bit(text).trimmed());
}

// Error texts are appended to errors; returns whether the write thread's end
// notice came by.
bool readBurnMessages(QStringList *errors)
{
    bool ended = false;
    takeBurnMessages([&](int code, const char *severity, const QString &text) {
        if (code == kWriteThreadEnded)
            ended = true;
        if (errors && isError(severity))
            *errors << text;
    });
    return ended;
}

// What the drive scan had to say, for a scan that found nothing.
QStringList readScanMessages()
{
    QStringList out;
    takeBurnMessages([&](int, const char *severity, const QString &text) {
        if (!strcmp(severity, "DEBUG") || !strcmp(severity, "UPDATE") ||
            !strcmp(severity, "ERRFILE") || !strcmp(severity, "ALL"))
            return;
        if (!text.isEmpty() && !out.contains(text))
            out << text;
    });
    return out;
}

void readIsoMessages(QStringList *errors)
{
    char text[ISO_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, imgId = 0;
    while (iso_obtain_msgs(const_cast<char *>("SORRY"), &code, &imgId, text, severity) == 1) {
        if (errors)
            *errors << QString::fromLocal8Bit(text).trimmed();
    }
}

QString joinMessages(QStringList errors)
{
    errors.removeAll(QString());
    errors.removeDuplicates();
    return errors.join(QStringLiteral("; "));
}

// Throws away whatever the libraries queued before the operation that follows.
void discardMessages()
{
    readBurnMessages(nullptr);
    readIsoMessages(nullptr);
}

// The error texts the libraries queued since the last discard.
QString takeMessages()
{
    QStringList errors;
    readBurnMessages(&errors);
    readIsoMessages(&errors);
    return joinMessages(errors);
}

// Waits for libburn's write thread to end after the drive went IDLE.
void awaitWriteThreadEnd(QStringList *errors, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (readBurnMessages(errors)) {
            sleepMs(5); // the thread's last two statements
            return;
        }
        sleepMs(5);
    }
}

QString withDetail(const QString &what, const QString &detail)
{
    return detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
}

QStringList splitFolder(const QString &imageFolder)
{
    QString f = imageFolder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

// The image as inserted so far: names, their source paths, folders. Kept apart
// from libisofs so that inserting never touches the drive or an image that is
// being written.
struct DiscRecorder::Node
{
    QString name;
    QString source; // empty for a folder made only in the image
    bool folder = false;
    std::vector<std::unique_ptr<Node>> children; // in the order of inserting
    QHash<QString, Node *> byName;

    Node *child(const QString &childName) const { return byName.value(childName); }

    Node *add(std::unique_ptr<Node> node)
    {
        Node *n = node.get();
        byName.insert(n->name, n);
        children.push_back(std::move(node));
        return n;
    }
};

DiscRecorder::DiscRecorder(QObject *parent) : QObject(parent), m_root(new Node)
{
    m_root->folder = true;
}

DiscRecorder::~DiscRecorder()
{
    if (m_writer.joinable()) {
        if (m_drive)
            burn_drive_cancel(m_drive);
        m_writer.join();
    }
    if (m_layerUp) {
        releaseDrive(false);
        if (--g_layerUsers == 0)
            isoburn_finish();
    }
}

void DiscRecorder::setLayerFailureForTest(bool fail)
{
    g_layerFailure = fail;
}

void DiscRecorder::setBeforeVerifyHookForTest(std::function<void(const QString &)> hook)
{
    g_beforeVerify = std::move(hook);
}

bool DiscRecorder::initializeDevices()
{
    if (m_busy.load())
        return false;
    if (!m_layerUp) {
        if (g_layerFailure) {
            m_lastError = QStringLiteral("The drive layer did not start");
            return false;
        }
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
    m_entries.clear();
    m_addresses.clear();
    m_notes.clear();

    const BurnerConfig config = burnerConfig();
    m_options.verify = config.verify;
    m_options.manifest = config.manifest;
    if (config.scanDrives) {
        discardMessages();
        burn_drive_clear_whitelist();
        burn_drive_info *list = nullptr;
        unsigned int count = 0;
        int ret;
        while ((ret = burn_drive_scan(&list, &count)) == 0)
            sleepMs(10);
        if (ret > 0) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {0};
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
        const QStringList said = readScanMessages();
        readIsoMessages(nullptr);
        if (m_entries.isEmpty())
            m_notes << explainNoDrive(opticalDevices(), said);
    }
    for (const QString &address : config.fileDrives) {
        m_entries << address;
        m_addresses << address;
        const QString problem = fileDriveProblem(address);
        if (!problem.isEmpty())
            m_notes << problem;
    }
    return true;
}

QStringList DiscRecorder::deviceList() const
{
    return m_entries;
}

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
    m_preparedGeneration = ~quint64(0);
    m_imageBlocks = 0;
    return ensureDrive();
}

bool DiscRecorder::ensureDrive()
{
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
    m_dinfo = dinfo;
    m_drive = dinfo[0].drive;
    return true;
}

void DiscRecorder::releaseDrive(bool eject)
{
    if (!m_drive)
        return;
    isoburn_drive_release(m_drive, eject ? 1 : 0);
    burn_drive_info_free(m_dinfo);
    m_drive = nullptr;
    m_dinfo = nullptr;
}

DiscRecorder::Node *DiscRecorder::folderNode(const QString &imageFolder, bool create)
{
    Node *folder = m_root.get();
    for (const QString &part : splitFolder(imageFolder)) {
        Node *next = folder->child(part);
        if (next && !next->folder)
            return nullptr; // a file stands where the folder should be
        if (!next) {
            if (!create)
                return nullptr;
            auto n = std::make_unique<Node>();
            n->name = part;
            n->folder = true;
            next = folder->add(std::move(n));
            ++m_folderCount;
        }
        folder = next;
    }
    return folder;
}

bool DiscRecorder::insertInto(Node *folder, const QString &name, const QString &path)
{
    const QFileInfo info(path);
    const bool isDir = info.isDir();
    if (!isDir && !info.isFile())
        return false; // nothing there, or a device, pipe or socket

    Node *existing = folder->child(name);
    if (existing && isDir && existing->folder) {
        // Folders of the same name merge; their files follow the same rule.
        bool any = false;
        QDir dir(path);
        const auto entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &e : entries)
            any = insertInto(existing, e.fileName(), e.filePath()) || any;
        return any;
    }
    if (existing) {
        if (!m_options.replaceFile || existing->folder || isDir)
            return false;
        existing->source = info.absoluteFilePath();
        return true;
    }

    auto n = std::make_unique<Node>();
    n->name = name;
    n->source = info.absoluteFilePath();
    n->folder = isDir;
    Node *added = folder->add(std::move(n));
    if (isDir) {
        ++m_folderCount;
        QDir dir(path);
        const auto entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &e : entries)
            insertInto(added, e.fileName(), e.filePath());
    } else {
        ++m_fileCount;
    }
    return true;
}

bool DiscRecorder::insertFile(const QString &imageFolder, const QString &path, bool keepFolders)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    QString folderPath = imageFolder;
    if (keepFolders)
        folderPath += QLatin1Char('/') +
                      QDir::fromNativeSeparators(info.absolutePath()).remove(QLatin1Char(':'));
    Node *folder = folderNode(folderPath, true);
    if (!folder)
        return false;
    const QString name = info.fileName();
    if (name.isEmpty())
        return false; // a file-system root
    const bool added = insertInto(folder, name, path);
    if (added)
        ++m_treeGeneration;
    return added;
}

void DiscRecorder::stageFiles(const QStringList &paths)
{
    setSessionToImport(-1);
    clearImage(kFileRoom, kFolderRoom);
    for (const QString &path : paths)
        insertFile(QStringLiteral("\\"), path, false);
}

void DiscRecorder::clearImage(int fileRoom, int folderRoom)
{
    Q_UNUSED(fileRoom);
    Q_UNUSED(folderRoom);
    m_root.reset(new Node);
    m_root->folder = true;
    m_folderCount = 0;
    m_fileCount = 0;
    ++m_treeGeneration;
    m_preparedGeneration = ~quint64(0);
    m_imageBlocks = 0;
}

namespace {
// Puts the inserted tree into the libisofs image. A listed file replaces a
// carried-over file of the same name; folders merge; where a file and a
// folder meet, the carried-over one stays.
bool addToImage(IsoImage *image, IsoDir *dir,
                const std::vector<std::unique_ptr<DiscRecorder::Node>> &children, QString *error)
{
    // Looking names up one by one walks the folder's list each time; one pass
    // collects the carried-over ones.
    QHash<QByteArray, IsoNode *> existing;
    IsoDirIter *iter = nullptr;
    if (iso_dir_get_children(dir, &iter) >= 0) {
        IsoNode *node = nullptr;
        while (iso_dir_iter_next(iter, &node) == 1)
            existing.insert(QByteArray(iso_node_get_name(node)), node);
        iso_dir_iter_free(iter);
    }
    // The folder keeps its entries in a list sorted by name: adding from the
    // last name to the first puts each at the head instead of walking the
    // list. Names are unique already, so the order changes nothing else.
    std::vector<const DiscRecorder::Node *> order;
    order.reserve(children.size());
    for (const auto &c : children)
        order.push_back(c.get());
    std::sort(order.begin(), order.end(),
              [](const DiscRecorder::Node *a, const DiscRecorder::Node *b) {
                  return a->name.toUtf8() > b->name.toUtf8();
              });
    for (const DiscRecorder::Node *c : order) {
        const QByteArray name = c->name.toUtf8();
        IsoNode *old = existing.value(name);
        if (c->folder) {
            IsoDir *sub = nullptr;
            if (old) {
                if (iso_node_get_type(old) != LIBISO_DIR)
                    continue;
                sub = reinterpret_cast<IsoDir *>(old);
            } else {
                int r = iso_image_add_new_dir(image, dir, name.constData(), &sub);
                if (r < 0) {
                    *error = QStringLiteral("Cannot add the folder %1: %2")
                                 .arg(c->source.isEmpty() ? c->name : c->source,
                                      QString::fromLatin1(iso_error_to_msg(r)));
                    return false;
                }
                if (!c->source.isEmpty()) {
                    const QFileInfo info(c->source);
                    iso_node_set_mtime(reinterpret_cast<IsoNode *>(sub),
                                       info.lastModified().toSecsSinceEpoch());
                }
            }
            if (!addToImage(image, sub, c->children, error))
                return false;
            continue;
        }
        if (old) {
            if (iso_node_get_type(old) == LIBISO_DIR)
                continue;
            iso_node_remove(old);
        }
        const QByteArray source = encodePath(c->source);
        int r = iso_tree_add_new_node(image, dir, name.constData(), source.constData(), nullptr);
        if (r < 0) {
            *error = QStringLiteral("Cannot add %1: %2")
                         .arg(c->source, QString::fromLatin1(iso_error_to_msg(r)));
            return false;
        }
    }
    return true;
}
// Reads the medium in the drive directly, in the pieces asked for.
MediumReader mediumReader(burn_drive *drive)
{
    return [drive](qint64 address, char *buf, qint64 size, QString *error) {
        off_t count = 0;
        // bit2: a bad spot fails at once instead of block by block.
        const int r = burn_read_data(drive, off_t(address), buf, off_t(size), &count, 4);
        if (r > 0 && count == size)
            return true;
        *error = takeMessages();
        if (error->isEmpty())
            *error = QStringLiteral("read error at block %1").arg((address + count) / kBlock);
        return false;
    };
}

// Replaces SHA256SUMS in the root by one covering every file of the tree as
// it will be recorded (carried over and new). A size-only pass writes zero
// hashes: same size, nothing read.
bool addManifest(IsoImage *image, const MediumReader &read, bool hash, QByteArray *text,
                 QMap<QString, QByteArray> *shas, QString *error)
{
    IsoDir *root = iso_image_get_root(image);
    IsoNode *old = nullptr;
    if (iso_dir_get_node(root, kManifestName, &old) == 1) {
        if (iso_node_get_type(old) == LIBISO_DIR) {
            *error = QStringLiteral("Cannot add SHA256SUMS: a folder of that name is on the disc");
            return false;
        }
        iso_node_remove(old);
    }
    const QHash<QString, IsoFile *> files = imageFiles(image);
    // Carried-over files are read from the medium: in the order they lie there.
    std::vector<std::pair<QString, IsoFile *>> order;
    order.reserve(size_t(files.size()));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        order.emplace_back(it.key(), it.value());
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return fileBlock(a.second) < fileBlock(b.second);
    });
    shas->clear();
    for (const auto &f : order) {
        QByteArray sha(32, '\0');
        if (hash) {
            QString readError;
            sha = fileSha256(f.second, &readError, read);
            if (sha.isEmpty()) {
                *error =
                    QStringLiteral("Cannot read %1 for SHA256SUMS: %2").arg(f.first, readError);
                return false;
            }
        }
        shas->insert(f.first, sha);
    }
    *text = manifestText(*shas);
    // The stream frees the buffer with free().
    auto *buf =
        static_cast<unsigned char *>(std::malloc(size_t(std::max<qsizetype>(1, text->size()))));
    std::memcpy(buf, text->constData(), size_t(text->size()));
    IsoStream *stream = nullptr;
    int r = iso_memory_stream_new(buf, size_t(text->size()), &stream);
    if (r < 0) {
        std::free(buf);
        *error =
            QStringLiteral("Cannot add SHA256SUMS: ") + QString::fromLatin1(iso_error_to_msg(r));
        return false;
    }
    IsoFile *file = nullptr;
    r = iso_image_add_new_file(image, root, kManifestName, stream, &file);
    if (r < 0) {
        iso_stream_unref(stream);
        *error =
            QStringLiteral("Cannot add SHA256SUMS: ") + QString::fromLatin1(iso_error_to_msg(r));
        return false;
    }
    iso_node_set_permissions(reinterpret_cast<IsoNode *>(file), 0444);
    return true;
}
} // namespace

bool DiscRecorder::buildImage(bool sizeOnly, burn_disc **disc, QString *error)
{
    *disc = nullptr;
    if (!ensureDrive()) {
        *error = m_lastError;
        return false;
    }
    discardMessages();

    const auto status = isoburn_disc_get_status(m_drive);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE && status != BURN_DISC_FULL) {
        *error = QStringLiteral("No usable disc in the drive ") + m_address;
        return false;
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

    iso_tree_set_follow_symlinks(image, 1);
    // No label or other identification text.
    iso_image_set_volume_id(image, "");
    iso_image_set_volset_id(image, "");
    QString addError;
    bool added = addToImage(image, iso_image_get_root(image), m_root->children, &addError);
    m_manifest.clear();
    m_manifestSha.clear();
    if (added && m_options.manifest)
        added = addManifest(image, mediumReader(m_drive), !sizeOnly, &m_manifest, &m_manifestSha,
                            &addError);
    iso_image_unref(image); // the drive keeps its own reference
    if (!added) {
        *error = addError;
        return false;
    }

    isoburn_imgen_opts *opts = nullptr;
    isoburn_igopt_new(&opts, 0);
    isoburn_igopt_set_level(opts, 3);
    int ext = isoburn_igopt_rockridge;
    if (m_options.jolietFileSystem)
        ext |= isoburn_igopt_joliet;
    if (sizeOnly)
        ext |= isoburn_igopt_will_cancel;
    isoburn_igopt_set_extensions(opts, ext);
    if (m_options.jolietFileSystem)
        isoburn_igopt_set_relaxed(opts, isoburn_igopt_joliet_long_names |
                                            isoburn_igopt_joliet_longer_paths);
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

bool DiscRecorder::prepareImage()
{
    m_imageBlocks = 0;
    m_preparedGeneration = ~quint64(0);
    if (m_busy.load()) {
        m_lastError = QStringLiteral("A recording is running");
        return false;
    }
    burn_disc *disc = nullptr;
    QString error;
    if (!buildImage(true, &disc, &error)) {
        m_lastError = error;
        return false;
    }
    const qint64 sectors = burn_disc_get_sectors(disc);
    isoburn_cancel_prepared_write(m_drive, nullptr, 0);
    burn_disc_free(disc);
    qint64 blocks = sectors;
    if (m_options.writePostGap)
        blocks += std::max<qint64>(kMinPostGap, kMinImageBlocks - sectors);
    m_imageBlocks = blocks;
    m_preparedGeneration = m_treeGeneration;
    return true;
}

quint32 DiscRecorder::freeBlocks()
{
    if (m_freeOverride)
        return *m_freeOverride;
    if (m_busy.load() || !ensureDrive())
        return 0;
    const auto status = isoburn_disc_get_status(m_drive);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE)
        return 0;
    const qint64 blocks = isoburn_disc_available_space(m_drive, nullptr) / kBlock;
    return quint32(std::clamp<qint64>(blocks, 0, std::numeric_limits<quint32>::max()));
}

bool DiscRecorder::failStart(const QString &error)
{
    m_lastError = error;
    emit writeFinished(this, error);
    return false;
}

bool DiscRecorder::startWrite()
{
    if (m_busy.load())
        return failStart(QStringLiteral("A recording is running"));
    if (m_writer.joinable())
        m_writer.join();
    m_bytesWritten.store(0);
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
    if (m_imageBlocks > prepared && m_imageBlocks > free) {
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        burn_disc_free(disc);
        return failStart(QStringLiteral("Not enough space on the disc"));
    }

    burn_write_opts *opts = burn_write_opts_new(m_drive);
    burn_write_opts_set_simulate(opts, m_options.testWrite ? 1 : 0);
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
            recorded->erase(std::remove_if(recorded->begin(), recorded->end(),
                                           [](const RecordedFile &f) {
                                               return f.imagePath == QLatin1String(kManifestName);
                                           }),
                            recorded->end());
            recorded->push_back({QString::fromLatin1(kManifestName), QString(), m_manifest});
        }
    }

    m_busy.store(true);
    const qint64 imageBytes = m_imageBlocks * kBlock;
    m_writer = std::thread(
        [this, disc, opts, imageBytes, recorded] { writerLoop(disc, opts, imageBytes, recorded); });
    return true;
}

void DiscRecorder::recordedFiles(const Node *folder, const QString &prefix,
                                 std::vector<RecordedFile> &out) const
{
    for (const auto &c : folder->children) {
        const QString path = prefix + c->name;
        if (c->folder)
            recordedFiles(c.get(), path + QLatin1Char('/'), out);
        else
            out.push_back({path, c->source, QByteArray()});
    }
}

void DiscRecorder::postLog(const QString &line)
{
    QMetaObject::invokeMethod(
        this, [this, line] { emit logLine(this, line); }, Qt::QueuedConnection);
}

void DiscRecorder::writerLoop(burn_disc *disc, burn_write_opts *opts, qint64 imageBytes,
                              std::shared_ptr<std::vector<RecordedFile>> recorded)
{
    bool finalizing = false;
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
        if (p.buffered_bytes > m_bytesWritten.load())
            m_bytesWritten.store(p.buffered_bytes);
        if (state == BURN_DRIVE_CLOSING_TRACK || state == BURN_DRIVE_CLOSING_SESSION ||
            state == BURN_DRIVE_WRITING_LEADOUT || (p.sectors > 0 && p.sector >= p.sectors))
            raiseFinalizing();
        sleepMs(20);
    }

    awaitWriteThreadEnd(&errors, 10000);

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
        releaseDrive(false); // acquired afresh by the next operation
        discardMessages();
    }

    if (error.isEmpty()) {
        m_bytesWritten.store(imageBytes);
        raiseFinalizing(); // file-backed drives never report a closing state
    }
    RunFigures figures;

    if (error.isEmpty() && m_options.verify) {
        if (g_beforeVerify)
            g_beforeVerify(m_address);
        QElapsedTimer clock;
        clock.start();
        if (!m_drive) {
            error = QStringLiteral("Verify failed: the drive cannot be read again");
            postLog(QStringLiteral("Verify: the drive cannot be read again"));
        } else {
            error = verifySession(*recorded);
        }
        figures.verified = error.isEmpty();
        figures.verifyFailed = !error.isEmpty();
        figures.verifyMs = clock.nsecsElapsed() / 1e6;
        figures.verifiedFiles = int(recorded->size());
    } else if (error.isEmpty()) {
        postLog(QStringLiteral("Verify: off ([Burner] Verify=0), the session was not read back"));
    }
    for (const RecordedFile &f : *recorded)
        figures.verifiedBytes += f.source.isEmpty() ? f.content.size() : QFileInfo(f.source).size();

    m_busy.store(false);
    const auto self = std::this_thread::get_id();
    QMetaObject::invokeMethod(
        this,
        [this, error, self, figures] {
            if (m_writer.joinable() && m_writer.get_id() == self)
                m_writer.join();
            m_figures = figures;
            if (!error.isEmpty())
                m_lastError = error;
            emit writeFinished(this, error);
        },
        Qt::QueuedConnection);
}

namespace {
// Drops the drive's imported image (and the cache of its data source).
void dropImport(burn_drive *drive)
{
    isoburn_read_opts *ro = nullptr;
    isoburn_ropt_new(&ro, 0); // pretends a blank medium
    isoburn_read_image(drive, ro, nullptr);
    isoburn_ropt_destroy(&ro, 0);
}

// Imports the last session the way prepareImage carries it over.
IsoImage *importLastSession(burn_drive *drive, QString *error)
{
    dropImport(drive);
    isoburn_read_opts *ro = nullptr;
    isoburn_ropt_new(&ro, 0);
    isoburn_ropt_set_extensions(ro, isoburn_ropt_noiso1999);
    IsoImage *image = nullptr;
    const int r = isoburn_read_image(drive, ro, &image);
    isoburn_ropt_destroy(&ro, 0);
    if (r <= 0) {
        *error = takeMessages();
        if (error->isEmpty())
            *error = QStringLiteral("no readable session");
        return nullptr;
    }
    discardMessages();
    return image;
}
} // namespace

QString DiscRecorder::verifySession(const std::vector<RecordedFile> &recorded)
{
    discardMessages();
    QString readError;
    IsoImage *image = importLastSession(m_drive, &readError);
    const int total = int(recorded.size());
    if (!image) {
        for (const RecordedFile &f : recorded)
            postLog(QStringLiteral("Verify %1 ... unreadable (%2)").arg(f.imagePath, readError));
        postLog(QStringLiteral("Verify: the new session cannot be read: %1").arg(readError));
        return QStringLiteral("Verify failed: the new session cannot be read: ") + readError;
    }
    const QHash<QString, IsoFile *> onDisc = imageFiles(image);
    const MediumReader read = mediumReader(m_drive);
    // In the order the files lie on the medium: no seeking back and forth.
    std::vector<const RecordedFile *> order;
    order.reserve(recorded.size());
    for (const RecordedFile &f : recorded)
        order.push_back(&f);
    std::stable_sort(order.begin(), order.end(), [&](const RecordedFile *a, const RecordedFile *b) {
        IsoFile *fa = onDisc.value(a->imagePath), *fb = onDisc.value(b->imagePath);
        return (fa ? fileBlock(fa) : 0) < (fb ? fileBlock(fb) : 0);
    });
    int differ = 0, unreadable = 0;
    qint64 bytes = 0;
    QStringList failed;
    for (const RecordedFile *f : order) {
        const FileCheck c = checkRecordedFile(onDisc.value(f->imagePath), *f,
                                              m_manifestSha.value(f->imagePath), read);
        bytes += c.bytes;
        postLog(checkLine(f->imagePath, c));
        if (c.result == FileCheck::Differs) {
            ++differ;
            failed << QStringLiteral("%1 differs from its source").arg(f->imagePath);
        } else if (c.result == FileCheck::Unreadable) {
            ++unreadable;
            failed << QStringLiteral("%1 cannot be read back (%2)").arg(f->imagePath, c.reason);
        }
    }
    iso_image_unref(image);
    dropImport(m_drive);
    discardMessages();

    if (failed.isEmpty()) {
        postLog(QStringLiteral("Verify: %1 of %1 files read back and equal to their sources "
                               "(%2 bytes)")
                    .arg(total)
                    .arg(bytes));
        return QString();
    }
    postLog(QStringLiteral("Verify: %1 of %2 files failed (%3 differ, %4 unreadable)")
                .arg(differ + unreadable)
                .arg(total)
                .arg(differ)
                .arg(unreadable));
    QString reason = failed.mid(0, 3).join(QStringLiteral("; "));
    if (failed.size() > 3)
        reason += QStringLiteral("; and %1 more").arg(failed.size() - 3);
    return QStringLiteral("Verify failed: ") + reason;
}

bool DiscRecorder::readSessions(QList<Session> *sessions, QMap<QString, qint64> *files)
{
    sessions->clear();
    files->clear();
    if (m_busy.load()) {
        m_lastError = QStringLiteral("A recording is running");
        return false;
    }
    if (!ensureDrive())
        return false;
    const auto status = isoburn_disc_get_status(m_drive);
    if (status == BURN_DISC_BLANK)
        return true;
    if (status != BURN_DISC_APPENDABLE && status != BURN_DISC_FULL) {
        m_lastError = QStringLiteral("No usable disc in the drive ") + m_address;
        return false;
    }
    isoburn_toc_disc *toc = isoburn_toc_drive_get_disc(m_drive);
    if (toc) {
        int n = 0;
        isoburn_toc_session **list = isoburn_toc_disc_get_sessions(toc, &n);
        for (int i = 0; i < n; ++i) {
            int nTracks = 0;
            isoburn_toc_track **tracks = isoburn_toc_session_get_tracks(list[i], &nTracks);
            if (nTracks <= 0)
                continue;
            burn_toc_entry entry;
            std::memset(&entry, 0, sizeof entry);
            isoburn_toc_track_get_entry(tracks[0], &entry);
            Session s;
            s.number = i + 1;
            s.startBlock = entry.start_lba;
            s.blocks = isoburn_toc_session_get_sectors(list[i]);
            *sessions << s;
        }
        isoburn_toc_disc_free(toc);
    }
    discardMessages();
    QString error;
    IsoImage *image = importLastSession(m_drive, &error);
    if (!image) {
        m_lastError = QStringLiteral("Cannot read the last session: ") + error;
        return false;
    }
    const auto all = imageFiles(image);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        files->insert(it.key(), fileSize(it.value()));
    iso_image_unref(image);
    dropImport(m_drive);
    discardMessages();
    return true;
}

void DiscRecorder::cancelWrite()
{
    // Cancelling is one of the few calls allowed while the writer runs.
    if (m_busy.load() && m_drive)
        burn_drive_cancel(m_drive);
}

bool DiscRecorder::ejectDisc()
{
    if (m_busy.load()) {
        m_lastError = QStringLiteral("A recording is running");
        return false;
    }
    if (!m_drive && !ensureDrive())
        return false;
    releaseDrive(true);
    m_preparedGeneration = ~quint64(0);
    return true;
}

} // namespace fm
