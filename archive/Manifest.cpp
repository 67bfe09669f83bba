// Builds the checksum file of a session in the libisofs tree that is about to be recorded. The
// manifest already in the tree is parsed and then removed, each remaining file gets its old hash
// or a fresh one, and the text made from them goes back into the root as a memory stream. The
// caller also receives the hashes themselves, with those taken over from the old manifest listed
// apart.
#define _FILE_OFFSET_BITS 64
#include <cstdint>
#include <libisofs/libisofs.h>

#include "archive/Manifest.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace fm {

bool addManifest(IsoImage *image, const MediumReader &read, bool hash,
                 const QSet<QString> &recordedNow, QByteArray *text,
                 QMap<QString, QByteArray> *shas, QMap<QString, QByteArray> *carried,
                 QString *error)
{
    IsoDir *root = iso_image_get_root(image);
    IsoNode *old = nullptr;
    QMap<QString, QByteArray> earlier;
    if (iso_dir_get_node(root, kManifestName, &old) == 1) {
        if (iso_node_get_type(old) == LIBISO_DIR) {
            *error = QStringLiteral("Cannot add SHA256SUMS: a folder of that name is on the disc");
            return false;
        }
        // A node that is neither folder nor regular file, a symlink for instance, has no text to
        // parse but is still removed below.
        if (hash && iso_node_get_type(old) == LIBISO_FILE) {
            QString readError;
            const QByteArray oldText =
                fileContent(reinterpret_cast<IsoFile *>(old), &readError, read);
            if (!readError.isEmpty()) {
                *error =
                    QStringLiteral("Cannot read the SHA256SUMS of the last session: ") + readError;
                return false;
            }
            earlier = parseManifest(oldText);
        }
        // Has to follow the reading above and precede imageFiles(): a manifest left in the tree
        // would be listed in its own successor, and its name would be taken when the new file is
        // added.
        iso_node_remove(old);
    }
    carried->clear();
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
        // 32 bytes is the length of a SHA-256 digest, so the zeros of a size-only pass take as
        // much room in the text as real hashes.
        QByteArray sha(32, '\0');
        // A carried-over file keeps the hash it was recorded with: hashing
        // it anew would vouch for whatever damage it took since.
        const QByteArray listed = earlier.value(f.first);
        if (hash && !listed.isEmpty() && !recordedNow.contains(f.first)) {
            sha = listed;
            carried->insert(f.first, listed);
        } else if (hash) {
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
        // No stream owns the buffer yet, so it is freed by hand.
        std::free(buf);
        *error =
            QStringLiteral("Cannot add SHA256SUMS: ") + QString::fromLatin1(iso_error_to_msg(r));
        return false;
    }
    IsoFile *file = nullptr;
    r = iso_image_add_new_file(image, root, kManifestName, stream, &file);
    if (r < 0) {
        // The tree takes over the stream only on success. Dropping the reference here also frees
        // buf, which belongs to the stream by now.
        iso_stream_unref(stream);
        *error =
            QStringLiteral("Cannot add SHA256SUMS: ") + QString::fromLatin1(iso_error_to_msg(r));
        return false;
    }
    iso_node_set_permissions(reinterpret_cast<IsoNode *>(file), 0444);
    return true;
}

} // namespace fm
