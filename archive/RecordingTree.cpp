#define _FILE_OFFSET_BITS 64
#include <cstdint>
#include <libisofs/libisofs.h>

#include "archive/RecordingTree.h"

#include "archive/SessionCheck.h"
#include "archive/SourceStream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace fm {

namespace {

QStringList splitFolder(const QString &imageFolder)
{
    QString f = imageFolder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Permission bits as Rock Ridge records them.
mode_t posixMode(QFile::Permissions p)
{
    mode_t mode = 0;
    const std::pair<QFile::Permission, mode_t> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01},
    };
    for (const auto &b : bits)
        if (p.testFlag(b.first))
            mode |= b.second;
    return mode;
}

// A file of the disk into the image, its bytes read through Qt (any name on
// any system), with the attributes the library gives files it reads itself.
bool addSourceFile(IsoImage *image, IsoDir *dir, const QByteArray &name, const QString &source,
                   QString *error)
{
    const QFileInfo info(source);
    IsoStream *stream = newSourceStream(source);
    if (!stream) {
        *error = QStringLiteral("Cannot add %1: %2")
                     .arg(source, QString::fromLatin1(iso_error_to_msg(ISO_FILE_DOESNT_EXIST)));
        return false;
    }
    IsoFile *file = nullptr;
    const int r = iso_image_add_new_file(image, dir, name.constData(), stream, &file);
    if (r < 0) {
        iso_stream_unref(stream);
        *error = QStringLiteral("Cannot add %1: %2")
                     .arg(source, QString::fromLatin1(iso_error_to_msg(r)));
        return false;
    }
    auto *node = reinterpret_cast<IsoNode *>(file);
    iso_node_set_permissions(node, posixMode(info.permissions()));
    // Systems without owners (Windows) answer -2.
    const uint noId = uint(-2);
    iso_node_set_uid(node, info.ownerId() == noId ? 0 : info.ownerId());
    iso_node_set_gid(node, info.groupId() == noId ? 0 : info.groupId());
    iso_node_set_mtime(node, info.lastModified().toSecsSinceEpoch());
    iso_node_set_atime(node, info.lastRead().toSecsSinceEpoch());
    const QDateTime changed = info.metadataChangeTime();
    iso_node_set_ctime(node,
                       (changed.isValid() ? changed : info.lastModified()).toSecsSinceEpoch());
    return true;
}

} // namespace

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

namespace {

// A name as Joliet records it (long names on), before equal results are
// numbered: at most kJolietNameLimit UTF-16 units not counting the dot; a
// file's extension, when the whole is too long, is cut to 3 and the name
// before it takes the rest.
QString jolietCut(const QString &name, bool folder)
{
    const int limit = DiscRecorder::kJolietNameLimit;
    const qsizetype dot = folder ? -1 : name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name.left(limit);
    QString base = name.left(dot);
    QString ext = name.mid(dot + 1);
    if (base.size() + ext.size() > limit) {
        ext = ext.left(3);
        base = base.left(limit - ext.size());
    }
    return base + QLatin1Char('.') + ext;
}

// The n-th of names that Joliet cut alike, numbered with `digits` digits in
// place of the end of the name before the extension.
QString jolietNumbered(const QString &fullName, bool folder, int n, int digits)
{
    const int limit = DiscRecorder::kJolietNameLimit;
    const QString number = QStringLiteral("%1").arg(n, digits, 10, QLatin1Char('0'));
    const qsizetype dot = folder ? -1 : fullName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fullName.left(limit - digits) + number;
    QString ext = fullName.mid(dot + 1);
    QString base = fullName.left(dot);
    if (base.size() + ext.size() > limit)
        ext = ext.left(3);
    return base.left(limit - ext.size() - digits) + number + QLatin1Char('.') + ext;
}

} // namespace

void DiscRecorder::longJolietNames(const Node *folder, const QString &prefix,
                                   QStringList &out) const
{
    // What Windows will show for each name that Joliet does not keep whole:
    // cut, and numbered where several are cut alike (in the order of their
    // whole names, as the image sorts them).
    QHash<QString, std::vector<const Node *>> byCut;
    for (const auto &c : folder->children)
        byCut[jolietCut(c->name, c->folder)].push_back(c.get());
    QHash<const Node *, QString> shown;
    for (auto it = byCut.begin(); it != byCut.end(); ++it) {
        std::vector<const Node *> &same = it.value();
        if (same.size() == 1) {
            if (it.key() != same.front()->name)
                shown.insert(same.front(), it.key());
            continue;
        }
        std::sort(same.begin(), same.end(),
                  [](const Node *a, const Node *b) { return a->name.toUtf8() < b->name.toUtf8(); });
        int digits = 1;
        for (size_t n = same.size() - 1; n >= 10; n /= 10)
            ++digits;
        for (size_t n = 0; n < same.size(); ++n)
            shown.insert(same[n], jolietNumbered(same[n]->name, same[n]->folder, int(n), digits));
    }
    for (const auto &c : folder->children) {
        const QString path = prefix + c->name;
        const QString joliet = shown.value(c.get());
        if (!joliet.isEmpty())
            out << QStringLiteral("Warning: %1 has %2 characters; Windows (Joliet) shows it as "
                                  "%3, other systems (Rock Ridge) in full")
                       .arg(path)
                       .arg(c->name.size())
                       .arg(joliet);
        if (c->folder)
            longJolietNames(c.get(), path + QLatin1Char('/'), out);
    }
}

QString DiscRecorder::sameNameClash(const QStringList &paths)
{
    // Names that differ only in letter case are one name to Windows readers
    // (Joliet): one of the two files would not be seen there.
    QHash<QString, QString> byName;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        const QString key = name.toCaseFolded();
        const QString first = byName.value(key);
        // The same file listed twice is recorded once, as before.
        if (first.isEmpty() || QFileInfo(first).absoluteFilePath() == info.absoluteFilePath()) {
            byName.insert(key, path);
            continue;
        }
        const QString firstName = QFileInfo(first).fileName();
        if (firstName == name)
            return QStringLiteral("%1 and %2 would both be recorded as %3 in the same folder; "
                                  "rename one or record them in separate sessions")
                .arg(first, path, name);
        return QStringLiteral("%1 and %2 would be recorded as %3 and %4 in the same folder, "
                              "names that differ only in letter case: Windows shows one of "
                              "them; rename one or record them in separate sessions")
            .arg(first, path, firstName, name);
    }
    return QString();
}

void DiscRecorder::stageFiles(const QStringList &paths)
{
    setSessionToImport(-1);
    clearImage();
    for (const QString &path : paths)
        insertFile(QStringLiteral("\\"), path, false);
}

void DiscRecorder::clearImage()
{
    m_root.reset(new Node);
    m_root->folder = true;
    m_folderCount = 0;
    m_fileCount = 0;
    ++m_treeGeneration;
    m_preparedGeneration = ~quint64(0);
    m_imageBlocks = 0;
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
        if (!addSourceFile(image, dir, name, c->source, error))
            return false;
    }
    return true;
}

} // namespace fm
