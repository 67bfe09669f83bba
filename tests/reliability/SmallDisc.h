#pragma once

// A folder on a full disc: a 64 KiB tmpfs mounted for the test and filled up
// by fill() (root only), or the process's file size limit (RLIMIT_FSIZE with
// SIGXFSZ ignored: a write past the limit fails part-way with EFBIG, as a
// disc that fills up in the middle of a write does).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

class SmallDisc
{
public:
    enum Kind { Tmpfs, SizeLimit };
    explicit SmallDisc(Kind kind = Tmpfs)
    {
        if (kind == Tmpfs && m_dir.isValid())
            m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                                "size=64k") == 0;
    }
    ~SmallDisc()
    {
        release();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisc(const SmallDisc &) = delete;
    SmallDisc &operator=(const SmallDisc &) = delete;

    QString path() const { return m_dir.path(); }
    bool isTmpfs() const { return m_mounted; }

    // From now on writes fail: the disc is filled up to the last few bytes
    // (tmpfs), or files cannot grow past `room` bytes (size limit).
    bool fill(qint64 room = 512)
    {
        if (m_mounted) {
            QFile filler(m_dir.filePath(QStringLiteral(".filler")));
            if (!filler.open(QIODevice::WriteOnly))
                return false;
            const QByteArray block(1024, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            // Give back a little: small writes may pass, larger ones fail.
            const qint64 size = QFileInfo(filler).size();
            return QFile::resize(filler.fileName(), qMax<qint64>(0, size - room));
        }
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(room);
        m_limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        return m_limited;
    }

    // Frees the disc again (or lifts the limit).
    void release()
    {
        if (m_mounted)
            QFile::remove(m_dir.filePath(QStringLiteral(".filler")));
        if (m_limited) {
            setrlimit(RLIMIT_FSIZE, &m_old);
            std::signal(SIGXFSZ, m_oldHandler);
            m_limited = false;
        }
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
