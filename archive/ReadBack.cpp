// Reads a written medium back through libburn and libisoburn, either to list its sessions and
// files or to check a recording just made. Both jobs import the last session as a libisofs tree,
// look its files up by path, and afterwards drop the import again so that the drive does not keep
// a stale tree. The check reads file contents past that import, through a function that fetches
// bytes straight from the drive. Library messages pile up in a queue, which is emptied around the
// calls so that an error text belongs to the call that failed.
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

#include "archive/ReadBack.h"

#include "archive/BurnMessages.h"
#include "archive/DiscRecorder.h"
#include "base/Texts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace fm {

namespace {
// Bytes in a data block of a CD or DVD. Here it only turns byte addresses into block numbers for
// error messages.
const qint64 kBlock = 2048;
} // namespace

// The returned function keeps the bare drive pointer, so it must not be called after the drive has
// been released. Addresses and sizes are in bytes.
MediumReader mediumReader(burn_drive *drive)
{
    return [drive](qint64 address, char *buf, qint64 size, QString *error) {
        off_t count = 0;
        // bit2: a bad spot fails at once instead of block by block.
        const int r = burn_read_data(drive, off_t(address), buf, off_t(size), &count, 4);
        // A short read is a failure too. count says how far it came: with address 40960 and 4096
        // bytes read, the message names block 22.
        if (r > 0 && count == size)
            return true;
        *error = takeMessages();
        if (error->isEmpty())
            *error = QStringLiteral("read error at block %1").arg((address + count) / kBlock);
        return false;
    };
}

// Reading with fresh options makes libisoburn put an empty image in place of the one the drive
// holds. No image pointer is asked for, so there is no reference to give back.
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
    // Without this, blocks cached by an earlier import could be taken for what is on the medium
    // now.
    dropImport(drive);
    isoburn_read_opts *ro = nullptr;
    isoburn_ropt_new(&ro, 0);
    // The bits given here replace the preset ones, the pretended blank among them, so this time
    // the medium is really read. An ISO 9660:1999 tree is ignored.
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
    // Notes and warnings of a successful import would otherwise turn up as the reason of some
    // later failure.
    discardMessages();
    return image;
}

// A failed import is handed on as a null image with its reason, so that verifyImported() can still
// log a line for each recorded file.
QString DiscRecorder::verifySession(const std::vector<RecordedFile> &recorded)
{
    discardMessages();
    QString readError;
    IsoImage *image = importLastSession(m_drive, &readError);
    const QString result = verifyImported(recorded, image, readError, mediumReader(m_drive));
    if (image) {
        iso_image_unref(image);
        dropImport(m_drive);
    }
    discardMessages();
    return result;
}

// Returns an empty string when everything matches, else a summary for the user; the details go to
// the log. It does not touch the drive itself: contents come in through read.
QString DiscRecorder::verifyImported(const std::vector<RecordedFile> &recorded, IsoImage *image,
                                     const QString &readError, const MediumReader &read)
{
    const int total = int(recorded.size());
    const auto &t = texts().burnWindowTexts;
    if (!image) {
        for (const RecordedFile &f : recorded)
            postLog(formatText(t[BurnText::VerifyFileUnreadable], {f.imagePath, readError}));
        postLog(formatText(t[BurnText::VerifySessionUnreadable], {readError}));
        return formatText(t[BurnText::VerifyFailed],
                          {formatText(t[BurnText::FailedSessionUnreadable], {readError})});
    }
    const QHash<QString, IsoFile *> onDisc = imageFiles(image);
    // In the order the files lie on the medium: no seeking back and forth.
    std::vector<const RecordedFile *> order;
    order.reserve(recorded.size());
    for (const RecordedFile &f : recorded)
        order.push_back(&f);
    // A path missing from the session counts as block 0 and so moves to the front: files at 500,
    // missing and 300 are checked as missing, 300, 500. The stable sort keeps the recorded order
    // among equals.
    std::stable_sort(order.begin(), order.end(), [&](const RecordedFile *a, const RecordedFile *b) {
        IsoFile *fa = onDisc.value(a->imagePath), *fb = onDisc.value(b->imagePath);
        return (fa ? fileBlock(fa) : 0) < (fb ? fileBlock(fb) : 0);
    });
    int differ = 0, unreadable = 0, gone = 0;
    qint64 bytes = 0;
    QStringList failed;
    for (const RecordedFile *f : order) {
        // Both lookups may come up empty: a file absent from the session is passed as null, one
        // without a manifest hash as an empty array.
        const FileCheck c = checkRecordedFile(onDisc.value(f->imagePath), *f,
                                              m_manifestSha.value(f->imagePath), read);
        bytes += c.bytes;
        postLog(checkLine(f->imagePath, c));
        if (c.result == FileCheck::Differs) {
            ++differ;
            failed << formatText(t[BurnText::FailedDiffers], {f->imagePath});
        } else if (c.result == FileCheck::SourceGone) {
            ++gone;
            failed << formatText(t[BurnText::FailedSourceGone], {f->imagePath, c.reason});
        } else if (c.result == FileCheck::Unreadable) {
            ++unreadable;
            failed << formatText(t[BurnText::FailedUnreadable], {f->imagePath, c.reason});
        }
    }
    // Carried-over files against the hashes they were recorded with.
    std::vector<std::pair<QString, IsoFile *>> carried;
    for (auto it = m_carriedSha.cbegin(); it != m_carriedSha.cend(); ++it)
        carried.emplace_back(it.key(), onDisc.value(it.key()));
    std::stable_sort(carried.begin(), carried.end(), [](const auto &a, const auto &b) {
        return (a.second ? fileBlock(a.second) : 0) < (b.second ? fileBlock(b.second) : 0);
    });
    int carriedOk = 0;
    for (const auto &[path, file] : carried) {
        const QByteArray listed = m_carriedSha.value(path);
        // Preset for a missing file, which is never handed to fileSha256(); for a present one that
        // call supplies the reason.
        QString why = file ? QString() : QStringLiteral("not in the new session");
        const QByteArray sha = file ? fileSha256(file, &why, read) : QByteArray();
        // An absent file has no hash either, so it is counted as unreadable and not as different.
        if (sha.isEmpty()) {
            ++unreadable;
            postLog(formatText(t[BurnText::VerifyCarriedUnreadable], {path, why}));
            failed << formatText(t[BurnText::FailedUnreadable], {path, why});
        } else if (sha != listed) {
            ++differ;
            // The log shows the first 16 hex digits, 8 of the 32 bytes, of each hash; the
            // comparison above used all of them.
            postLog(formatText(t[BurnText::VerifyCarriedDiffers],
                               {path, QString::fromLatin1(listed.toHex().left(16)),
                                QString::fromLatin1(sha.toHex().left(16))}));
            failed << formatText(t[BurnText::FailedCarriedDiffers], {path});
        } else {
            ++carriedOk;
            postLog(formatText(t[BurnText::VerifyCarriedOk], {path}));
        }
    }

    // Each failure above added an entry here along with its counter, so an empty list means that
    // all three counters are 0.
    if (failed.isEmpty()) {
        if (carriedOk > 0)
            postLog(formatText(t[BurnText::VerifyCarriedAllOk], {QString::number(carriedOk)}));
        postLog(
            formatText(t[BurnText::VerifyAllOk],
                       {QString::number(total), QString::number(total), QString::number(bytes)}));
        return QString();
    }
    // Carried-over files count in the total: with 10 recorded, 4 carried over, 1 differing and 2
    // unreadable, the first two numbers are 3 and 14.
    postLog(formatText(
        t[BurnText::VerifyFailedCount],
        {QString::number(differ + unreadable + gone), QString::number(total + int(carried.size())),
         QString::number(differ), QString::number(unreadable),
         gone > 0 ? formatText(t[BurnText::VerifySourceGoneCount], {QString::number(gone)})
                  : QString()}));
    // Names at most three failures; with five, the remaining 2 are only given as a number.
    QString reason = failed.mid(0, 3).join(QStringLiteral("; "));
    if (failed.size() > 3)
        reason += formatText(t[BurnText::FailedMore], {QString::number(failed.size() - 3)});
    return formatText(t[BurnText::VerifyFailed], {reason});
}

// A false return does not mean empty lists: when the import at the end fails, sessions is already
// filled while files is still empty.
bool DiscRecorder::readSessions(QList<Session> *sessions, QMap<QString, qint64> *files)
{
    sessions->clear();
    files->clear();
    if (m_busy.load()) {
        m_lastError = QStringLiteral("A recording is running");
        return false;
    }
    if (serviceDrive())
        return serviceReadSessions(sessions, files);
    if (!ensureDrive())
        return false;
    const auto status = isoburn_disc_get_status(m_drive);
    // An image file reads as a blank medium when it is missing (a mistyped
    // name) or holds no ISO 9660 superblock (damaged, or not an image):
    // neither is an empty archive.
    if (m_address.startsWith(QLatin1String("stdio:"))) {
        // Cuts off the "stdio:" prefix, so "stdio:/tmp/a.iso" becomes "/tmp/a.iso".
        const QFileInfo image(m_address.mid(6));
        if (!image.exists()) {
            m_lastError = QStringLiteral("The image file %1 does not exist").arg(image.filePath());
            return false;
        }
    }
    // A blank disc is a valid answer with both lists empty. An image file goes on, because for it
    // "blank" may also mean unreadable.
    if (status == BURN_DISC_BLANK && !m_address.startsWith(QLatin1String("stdio:")))
        return true;
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE && status != BURN_DISC_FULL) {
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
            // A session without tracks is left out but keeps its number: if the second of three
            // has none, 1 and 3 are listed.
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
        // Frees the sessions and tracks reached through toc as well, which is why the loop copies
        // plain numbers out of them.
        isoburn_toc_disc_free(toc);
    }
    // Only a file of 0 bytes passes as an empty archive; one with content but no session is
    // reported as an error.
    if (sessions->isEmpty() && m_address.startsWith(QLatin1String("stdio:"))) {
        const QFileInfo image(m_address.mid(6));
        if (image.size() > 0) {
            m_lastError = QStringLiteral("The image file %1 holds no readable session (%2 bytes, "
                                         "not an ISO 9660 image or damaged at its start)")
                              .arg(image.filePath())
                              .arg(image.size());
            return false;
        }
    }
    discardMessages();
    if (status == BURN_DISC_BLANK)
        return true; // an empty image file
    QString error;
    IsoImage *image = importLastSession(m_drive, &error);
    if (!image) {
        m_lastError = QStringLiteral("Cannot read the last session: ") + error;
        return false;
    }
    const auto all = imageFiles(image);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        files->insert(it.key(), fileSize(it.value()));
    // The IsoFile pointers in all belong to this image, so the sizes have to be copied out before
    // the reference goes.
    iso_image_unref(image);
    dropImport(m_drive);
    discardMessages();
    return true;
}

} // namespace fm
