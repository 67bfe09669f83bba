// Reads a recorded disc image back for the tests. File contents and modification times come from
// importing one session through libisofs; session start blocks come from parsing what the xorriso
// program prints. files() and mtime() share withFiles(), which opens the image, imports the
// session and lends the found files to a callback before it frees everything again. The IsoFile
// pointers belong to the imported image, so they must not be kept after the callback returns.
#define _FILE_OFFSET_BITS 64
#include <cstdint>
#include <libisofs/libisofs.h>

#include "tests/archive/IsoContents.h"

#include "archive/SessionCheck.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace isotest {

namespace {
QByteArray content(IsoFile *file)
{
    IsoStream *stream = iso_file_get_stream(file);
    QByteArray data;
    // A stream that does not open gives empty bytes, the same as an empty file. The stream belongs
    // to the file node, so it is closed here but not released.
    if (iso_stream_open(stream) >= 0) {
        char buf[65536];
        int n;
        while ((n = iso_stream_read(stream, buf, sizeof buf)) > 0)
            data.append(buf, n);
        iso_stream_close(stream);
    }
    return data;
}
} // namespace

namespace {
// Imports the session of the image and hands its files (path -> file) to use.
template <typename Use>
void withFiles(const QString &imageFile, quint32 startLba, bool joliet, QString *error, Use &&use)
{
    iso_init(); // idempotent; the recorder's layer may have finished it
    iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
    IsoDataSource *src = nullptr;
    QByteArray path = QFile::encodeName(imageFile);
    if (iso_data_source_new_from_file(path.constData(), &src) < 0) {
        if (error)
            *error = QStringLiteral("cannot open ") + imageFile;
        return;
    }
    IsoReadOpts *opts = nullptr;
    iso_read_opts_new(&opts, 0);
    iso_read_opts_set_start_block(opts, startLba);
    if (joliet) {
        // Both options are needed: when an image carries both kinds of names, libisofs takes the
        // Rock Ridge tree by default.
        iso_read_opts_set_no_rockridge(opts, 1);
        iso_read_opts_set_preferjoliet(opts, 1);
    }
    IsoImage *image = nullptr;
    iso_image_new("read", &image);
    const int r = iso_image_import(image, src, opts, nullptr);
    if (r < 0) {
        if (error)
            *error = QString::fromLatin1(iso_error_to_msg(r));
    } else {
        use(fm::imageFiles(image));
    }
    iso_image_unref(image);
    iso_read_opts_free(opts);
    iso_data_source_unref(src);
}
} // namespace

QMap<QString, QByteArray> files(const QString &imageFile, quint32 startLba, bool joliet,
                                QString *error)
{
    QMap<QString, QByteArray> out;
    withFiles(imageFile, startLba, joliet, error, [&](const QHash<QString, IsoFile *> &found) {
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            out.insert(it.key(), content(it.value()));
    });
    return out;
}

qint64 mtime(const QString &imageFile, const QString &path)
{
    qint64 out = -1;
    withFiles(imageFile, 0, false, nullptr, [&](const QHash<QString, IsoFile *> &found) {
        if (IsoFile *file = found.value(path))
            out = qint64(iso_node_get_mtime(reinterpret_cast<IsoNode *>(file)));
    });
    return out;
}

QList<quint32> sessions(const QString &imageFile, QString *error)
{
    QList<quint32> out;
    QProcess p;
    p.start(QStringLiteral("xorriso"),
            {QStringLiteral("-indev"), imageFile, QStringLiteral("-toc")});
    if (!p.waitForFinished(20000)) {
        if (error)
            *error = QStringLiteral("xorriso did not run: ") + p.errorString();
        return out;
    }
    // Both channels are searched, so it does not matter on which one xorriso prints the session
    // lines.
    const QString text =
        QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    // The first number is the session's index, the second its start block: "ISO session : 2 ,
    // 11700" yields 11700.
    static const QRegularExpression line(
        QStringLiteral("ISO session\\s*:\\s*(\\d+)\\s*,\\s*(\\d+)"));
    auto it = line.globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(2).toUInt();
    // With no session line found, the whole xorriso output becomes the error text.
    if (out.isEmpty() && error)
        *error = text;
    return out;
}

} // namespace isotest
