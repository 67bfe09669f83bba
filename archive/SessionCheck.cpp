#define _FILE_OFFSET_BITS 64
#include <cstdint>
#include <libisofs/libisofs.h>

#include "archive/SessionCheck.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include <cstring>
#include <memory>

namespace fm {

namespace {
const qint64 kChunk = 1024 * 1024;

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
        if (n < 0)
            return n;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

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
    return iso_file_get_old_image_lba(file, &lba, 0) == 1 ? lba : 0;
}

qint64 fileSize(IsoFile *file)
{
    return qint64(iso_file_get_size(file));
}

FileCheck checkRecordedFile(IsoFile *onDisc, const RecordedFile &file,
                            const QByteArray &listedSha256)
{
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
    if (!source->open(QIODevice::ReadOnly)) {
        c.reason = QStringLiteral("the source file cannot be read: ") + source->errorString();
        return c;
    }
    IsoStream *stream = iso_file_get_stream(onDisc);
    int r = iso_stream_open(stream);
    if (r < 0) {
        c.reason = isoMessage(r);
        return c;
    }
    thread_local QByteArray discBuf, sourceBuf;
    if (discBuf.size() < kChunk) {
        discBuf.resize(kChunk);
        sourceBuf.resize(kChunk);
    }
    QCryptographicHash discHash(QCryptographicHash::Sha256);
    QCryptographicHash sourceHash(QCryptographicHash::Sha256);
    qint64 sourceBytes = 0;
    bool same = true;
    bool readError = false;
    for (;;) {
        const qint64 n = readStream(stream, discBuf.data(), kChunk);
        if (n < 0) {
            c.reason = isoMessage(int(n));
            readError = true;
            break;
        }
        if (n == 0)
            break;
        c.bytes += n;
        discHash.addData(QByteArrayView(discBuf.constData(), n));
        const qint64 m = source->read(sourceBuf.data(), n);
        if (m > 0) {
            sourceBytes += m;
            sourceHash.addData(QByteArrayView(sourceBuf.constData(), m));
        }
        if (m != n || std::memcmp(discBuf.constData(), sourceBuf.constData(), size_t(n)) != 0)
            same = false;
    }
    iso_stream_close(stream);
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
    switch (check.result) {
    case FileCheck::Ok:
        return QStringLiteral("Verify %1 ... OK").arg(imagePath);
    case FileCheck::Differs:
        return QStringLiteral("Verify %1 ... differs (%2)").arg(imagePath, check.reason);
    case FileCheck::Unreadable:
        break;
    }
    return QStringLiteral("Verify %1 ... unreadable (%2)").arg(imagePath, check.reason);
}

QByteArray fileSha256(IsoFile *file, QString *error)
{
    IsoStream *stream = iso_file_get_stream(file);
    int r = iso_stream_open(stream);
    if (r < 0) {
        *error = isoMessage(r);
        return QByteArray();
    }
    thread_local QByteArray buf;
    if (buf.size() < kChunk)
        buf.resize(kChunk);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 n;
    while ((n = readStream(stream, buf.data(), kChunk)) > 0)
        hash.addData(QByteArrayView(buf.constData(), n));
    iso_stream_close(stream);
    if (n < 0) {
        *error = isoMessage(int(n));
        return QByteArray();
    }
    return hash.result();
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
            name.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
            text += '\\';
        }
        text += it.value().toHex() + "  " + name + '\n';
    }
    return text;
}

} // namespace fm
