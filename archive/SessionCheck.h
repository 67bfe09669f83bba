#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>

struct Iso_Image;
struct Iso_File;

namespace fm {

// Reading a recorded session back: finding its files, hashing them, comparing
// them with the files they were recorded from. Internal to the recorder.

// A file recorded in this run: its path in the image ("a.txt", "dir/b.txt")
// and where its bytes came from.
struct RecordedFile
{
    QString imagePath;
    QString source;     // the file on disk, or empty:
    QByteArray content; // the bytes the recorder made itself (SHA256SUMS)
};

struct FileCheck
{
    // SourceGone: the source file no longer exists (deleted while recording).
    enum Result { Ok, Differs, Unreadable, SourceGone };
    Result result = Unreadable;
    QString reason; // why it differs or cannot be read
    QByteArray discSha256, sourceSha256;
    qint64 bytes = 0; // read back from the disc
};

// Reads size bytes of the medium at a byte address (a multiple of 2048);
// false with error set when they cannot be read.
using MediumReader = std::function<bool(qint64 address, char *buf, qint64 size, QString *error)>;

// Every regular file of the image's tree, by path.
QHash<QString, Iso_File *> imageFiles(Iso_Image *image);
quint32 fileBlock(Iso_File *file);
qint64 fileSize(Iso_File *file);

// Streams the disc copy (null: not in the session) and the source side by
// side, comparing the bytes and hashing both. A non-empty listedSha256 (the
// manifest's entry) must match the disc copy too.
// A file's bytes are read from the medium in large pieces at the places the
// imported tree gives (libisofs' own stream reads one block per call);
// without a reader, through its stream.
FileCheck checkRecordedFile(Iso_File *onDisc, const RecordedFile &file,
                            const QByteArray &listedSha256, const MediumReader &read = {});

// "Verify NAME ... OK" / "... differs (reason)" / "... unreadable (reason)" /
// "... source gone (reason)"
QString checkLine(const QString &imagePath, const FileCheck &check);

// The SHA-256 of a file of the image; empty with error set when it cannot
// be read.
QByteArray fileSha256(Iso_File *file, QString *error, const MediumReader &read = {});

// SHA256SUMS as sha256sum writes it (and "sha256sum -c" reads it): one line
// per file, sorted by path, hash in hex, two spaces, the path.
QByteArray manifestText(const QMap<QString, QByteArray> &sha256ByPath);
// The entries of such a text (path -> hash); lines it cannot read are left out.
QMap<QString, QByteArray> parseManifest(const QByteArray &text);

// The whole content of a file of the image (a few MB at most are expected);
// empty with error set when it cannot be read.
QByteArray fileContent(Iso_File *file, QString *error, const MediumReader &read = {});

} // namespace fm
