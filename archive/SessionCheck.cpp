// Reads files back from a recorded session and compares them with their sources and with the
// SHA-256 list. The tree walk maps paths to file nodes. Such a node then goes to the checking,
// hashing or content functions, which all pull its bytes through one piecewise reader that must be
// opened before the first read. That reader takes the file's extents from the medium when it can
// and the libisofs stream otherwise. The manifest functions convert between the list's text and a
// path-to-hash map, and must agree on the escaping of names. The define has to stay ahead of every
// include to affect the width of off_t.
#define _FILE_OFFSET_BITS 64
#include <cstdint>
#include <libisofs/libisofs.h>

#include "archive/SessionCheck.h"
#include "base/Texts.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fm {

namespace {
// Must stay a multiple of 2048: pieces advance by this step within an extent, and MediumReader
// takes only block-aligned addresses. 1 MiB is 512 blocks.
const qint64 kChunk = 1024 * 1024;

// Recurses depth first, extending the prefix by "name/" per level, so b.txt inside dir gets the
// key "dir/b.txt". Symbolic links and other node types are passed over. The stored pointers are
// borrowed from the image's tree, with no reference taken, so they must not outlive the image.
void walk(IsoDir *dir, const QString &prefix, QHash<QString, IsoFile *> &out)
{
    IsoDirIter *iter = nullptr;
    if (iso_dir_get_children(dir, &iter) < 0)
        return;
    IsoNode *node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        const QString name = prefix + QString::fromUtf8(iso_node_get_name(node));
        if (iso_node_get_type(node) == LIBISO_DIR)
            walk(reinterpret_cast<IsoDir *>(node), name + QLatin1Char('/'), out);
        else if (iso_node_get_type(node) == LIBISO_FILE)
            out.insert(name, reinterpret_cast<IsoFile *>(node));
    }
    iso_dir_iter_free(iter);
}

QString isoMessage(int code)
{
    return QString::fromLatin1(iso_error_to_msg(code));
}

// Reads up to size bytes; a stream may hand out less than asked before its end.
qint64 readStream(IsoStream *stream, char *buf, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const int n = iso_stream_read(stream, buf + got, size_t(size - got));
        // An error discards whatever this call had already gathered; the negative libisofs code
        // goes up for the caller to translate.
        if (n < 0)
            return n;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// A file's content on the medium, piece by piece: where its extents lie
// (through the reader) or through its libisofs stream.
class DiscContent
{
public:
    DiscContent(IsoFile *file, const MediumReader &read) : m_read(read)
    {
        if (read) {
            int n = 0;
            iso_file_section *sections = nullptr;
            // Only a file that came from an imported image has sections to read by address.
            // Otherwise, or with no sections, m_useReader stays false and the stream serves the
            // content even though a reader was given.
            if (iso_file_get_old_image_sections(file, &n, &sections, 0) == 1 && n > 0) {
                for (int i = 0; i < n; ++i)
                    m_extents.push_back({qint64(sections[i].block) * 2048, sections[i].size});
                m_useReader = true;
            }
            std::free(sections);
        }
        if (!m_useReader)
            m_stream = iso_file_get_stream(file);
    }
    ~DiscContent()
    {
        if (m_open)
            iso_stream_close(m_stream);
    }

    bool open(QString *error)
    {
        if (m_useReader)
            return true;
        const int r = iso_stream_open(m_stream);
        if (r < 0) {
            *error = isoMessage(r);
            return false;
        }
        // Set only after a successful open, so the destructor never closes a stream that was not
        // opened. The reader path leaves it false.
        m_open = true;
        return true;
    }

    // Bytes read into buf (up to size), 0 at the end, -1 on error.
    qint64 next(char *buf, qint64 size, QString *error)
    {
        if (!m_useReader) {
            const qint64 n = readStream(m_stream, buf, size);
            if (n < 0)
                *error = isoMessage(int(n));
            return n < 0 ? -1 : n;
        }
        // Steps past finished extents and past empty ones, hence a loop and not a single test.
        while (m_extent < m_extents.size() && m_offset >= m_extents[m_extent].second) {
            ++m_extent;
            m_offset = 0;
        }
        if (m_extent >= m_extents.size())
            return 0;
        const auto &e = m_extents[m_extent];
        // A piece never crosses an extent's end, because the next extent may lie elsewhere. An
        // extent of 2.5 MiB comes out as 1, 1 and 0.5 MiB, so a short piece does not mean the end
        // of the file; only 0 does.
        const qint64 n = std::min(size, e.second - m_offset);
        if (!m_read(e.first + m_offset, buf, n, error))
            return -1;
        m_offset += n;
        return n;
    }

private:
    MediumReader m_read;
    bool m_useReader = false;
    std::vector<std::pair<qint64, qint64>> m_extents; // byte address, size
    size_t m_extent = 0;
    qint64 m_offset = 0;
    IsoStream *m_stream = nullptr;
    bool m_open = false;
};

QString shortHex(const QByteArray &sha)
{
    return QString::fromLatin1(sha.toHex().left(16));
}
} // namespace

QHash<QString, IsoFile *> imageFiles(IsoImage *image)
{
    QHash<QString, IsoFile *> out;
    walk(iso_image_get_root(image), QString(), out);
    return out;
}

quint32 fileBlock(IsoFile *file)
{
    uint32_t lba = 0;
    // A result other than 1 means there is no single block to report, so callers have to take 0 as
    // "none".
    return iso_file_get_old_image_lba(file, &lba, 0) == 1 ? lba : 0;
}

qint64 fileSize(IsoFile *file)
{
    return qint64(iso_file_get_size(file));
}

FileCheck checkRecordedFile(IsoFile *onDisc, const RecordedFile &file,
                            const QByteArray &listedSha256, const MediumReader &read)
{
    // Starts as Unreadable, which the early returns below rely on: they fill in only the reason.
    FileCheck c;
    if (!onDisc) {
        c.reason = QStringLiteral("not in the new session");
        return c;
    }
    std::unique_ptr<QIODevice> source;
    if (file.source.isEmpty()) {
        auto *b = new QBuffer;
        b->setData(file.content);
        source.reset(b);
    } else {
        source.reset(new QFile(file.source));
    }
    // Tested before opening, since a missing file would otherwise fail to open and be reported as
    // Unreadable.
    if (!file.source.isEmpty() && !QFileInfo::exists(file.source)) {
        c.result = FileCheck::SourceGone;
        c.reason = QStringLiteral("%1 was deleted during the recording; the disc copy may hold "
                                  "zeros or part of it")
                       .arg(file.source);
        return c;
    }
    if (!source->open(QIODevice::ReadOnly)) {
        c.reason = QStringLiteral("the source file cannot be read: ") + source->errorString();
        return c;
    }
    DiscContent disc(onDisc, read);
    if (!disc.open(&c.reason))
        return c;
    // Buffers of the call, not thread_local: MinGW's emulated TLS frees such
    // objects' storage before their destructors run at thread end.
    QByteArray discBuf(kChunk, Qt::Uninitialized);
    QByteArray sourceBuf(kChunk, Qt::Uninitialized);
    QCryptographicHash discHash(QCryptographicHash::Sha256);
    QCryptographicHash sourceHash(QCryptographicHash::Sha256);
    qint64 sourceBytes = 0;
    bool same = true;
    bool readError = false;
    for (;;) {
        const qint64 n = disc.next(discBuf.data(), kChunk, &c.reason);
        if (n < 0) {
            readError = true;
            break;
        }
        if (n == 0)
            break;
        c.bytes += n;
        discHash.addData(QByteArrayView(discBuf.constData(), n));
        // Asks for exactly as many bytes as the disc gave, which keeps both sides at the same
        // offset.
        const qint64 m = source->read(sourceBuf.data(), n);
        if (m > 0) {
            sourceBytes += m;
            sourceHash.addData(QByteArrayView(sourceBuf.constData(), m));
        }
        // The length test comes first so that memcmp never looks at stale buffer bytes. With 5000
        // bytes on disc and 4096 in the source, m is 4096 and the files differ. The loop goes on
        // after a mismatch because the reason quotes full sizes and hashes.
        if (m != n || std::memcmp(discBuf.constData(), sourceBuf.constData(), size_t(n)) != 0)
            same = false;
    }
    // Leaves both hashes empty, as a digest of part of a file would mislead; bytes still tells how
    // far the reading got.
    if (readError)
        return c;
    // Whatever the source holds beyond the disc copy (a file that grew).
    for (qint64 m; (m = source->read(sourceBuf.data(), kChunk)) > 0;) {
        sourceBytes += m;
        sourceHash.addData(QByteArrayView(sourceBuf.constData(), m));
        same = false;
    }
    c.discSha256 = discHash.result();
    c.sourceSha256 = sourceHash.result();
    if (!same) {
        c.result = FileCheck::Differs;
        c.reason = QStringLiteral("disc %1 bytes SHA-256 %2..., source %3 bytes SHA-256 %4...")
                       .arg(c.bytes)
                       .arg(shortHex(c.discSha256))
                       .arg(sourceBytes)
                       .arg(shortHex(c.sourceSha256));
    } else if (!listedSha256.isEmpty() && listedSha256 != c.discSha256) {
        // Disc and source agree here, but the list holds another hash.
        c.result = FileCheck::Differs;
        c.reason = QStringLiteral("SHA256SUMS lists %1..., the disc holds %2...")
                       .arg(shortHex(listedSha256), shortHex(c.discSha256));
    } else {
        c.result = FileCheck::Ok;
    }
    return c;
}

QString checkLine(const QString &imagePath, const FileCheck &check)
{
    const auto &t = texts().burnWindowTexts;
    switch (check.result) {
    case FileCheck::Ok:
        return formatText(t[BurnText::VerifyFileOk], {imagePath});
    case FileCheck::Differs:
        return formatText(t[BurnText::VerifyFileDiffers], {imagePath, check.reason});
    case FileCheck::SourceGone:
        return formatText(t[BurnText::VerifyFileSourceGone], {imagePath, check.reason});
    case FileCheck::Unreadable:
        // Leaves the switch for the shared return below. Without a default label, compilers can
        // warn when a new Result value is not handled.
        break;
    }
    return formatText(t[BurnText::VerifyFileUnreadable], {imagePath, check.reason});
}

QByteArray fileSha256(IsoFile *file, QString *error, const MediumReader &read)
{
    DiscContent disc(file, read);
    if (!disc.open(error))
        return QByteArray();
    QByteArray buf(kChunk, Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 n;
    while ((n = disc.next(buf.data(), kChunk, error)) > 0)
        hash.addData(QByteArrayView(buf.constData(), n));
    // An empty array can only mean failure: even a file of no bytes has a 32-byte digest.
    if (n < 0)
        return QByteArray();
    return hash.result();
}

QByteArray fileContent(IsoFile *file, QString *error, const MediumReader &read)
{
    DiscContent disc(file, read);
    if (!disc.open(error))
        return QByteArray();
    QByteArray out;
    QByteArray buf(int(kChunk), Qt::Uninitialized);
    qint64 n;
    while ((n = disc.next(buf.data(), kChunk, error)) > 0)
        out.append(buf.constData(), n);
    if (n < 0)
        return QByteArray();
    // An empty file also returns an empty array, so callers tell it from a failure by the error
    // text, which must therefore be blank on success.
    error->clear();
    return out;
}

QMap<QString, QByteArray> parseManifest(const QByteArray &text)
{
    QMap<QString, QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        // Accepts CRLF text. A carriage return belonging to a name is not lost, since manifestText
        // writes it as a backslash and "r".
        if (line.endsWith('\r'))
            line.chop(1);
        const bool escaped = line.startsWith('\\');
        if (escaped)
            line.remove(0, 1);
        // "HASH  name" (text mode) or "HASH *name" (binary mode).
        if (line.size() < 66 || line.at(64) != ' ' || (line.at(65) != ' ' && line.at(65) != '*'))
            continue;
        const QByteArray sha = QByteArray::fromHex(line.left(64));
        if (sha.size() != 32)
            continue;
        QByteArray name = line.mid(66);
        if (escaped) {
            QByteArray plain;
            // Decodes in one pass from left to right, so an escaped backslash followed by "n"
            // gives a backslash and "n", not a line break. A lone backslash at the end is kept.
            for (qsizetype i = 0; i < name.size(); ++i) {
                char c = name.at(i);
                if (c == '\\' && i + 1 < name.size()) {
                    const char e = name.at(++i);
                    c = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                }
                plain += c;
            }
            name = plain;
        }
        // When a path is listed twice, the later line wins.
        out.insert(QString::fromUtf8(name), sha);
    }
    return out;
}

QByteArray manifestText(const QMap<QString, QByteArray> &sha256ByPath)
{
    // QMap's order is QString's; sha256sum does not care, readers like a
    // stable order.
    QByteArray text;
    for (auto it = sha256ByPath.cbegin(); it != sha256ByPath.cend(); ++it) {
        QByteArray name = it.key().toUtf8();
        // sha256sum's escape for names with a backslash or a line break.
        const bool escaped = name.contains('\\') || name.contains('\n') || name.contains('\r');
        if (escaped) {
            // Backslashes are doubled first; done later, this would also double those that the
            // line-break escapes add. The name a\b is written as a\\b, and the line gets a leading
            // backslash that tells parseManifest to decode it.
            name.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
            text += '\\';
        }
        text += it.value().toHex() + "  " + name + '\n';
    }
    return text;
}

} // namespace fm
