#define _FILE_OFFSET_BITS 64
#include <cstdint>
#include <libisofs/libisofs.h>

#include "archive/SourceStream.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace fm {

namespace {

// libisofs' struct iso_stream, whose member "class" C++ cannot name: the same
// layout, as its header advises.
struct StreamHead
{
    IsoStreamIface *iface;
    int refcount;
    void *data;
};

struct SourceData
{
    QString path;
    qint64 size = 0;
    ino_t serial = 0;
    QFile file;
};

std::atomic<ino_t> g_serial{1};

SourceData *dataOf(IsoStream *stream)
{
    return static_cast<SourceData *>(reinterpret_cast<StreamHead *>(stream)->data);
}

int sourceOpen(IsoStream *stream)
{
    SourceData *d = dataOf(stream);
    if (d->file.isOpen())
        return ISO_FILE_ALREADY_OPENED;
    d->file.setFileName(d->path);
    if (!d->file.open(QIODevice::ReadOnly))
        return d->file.exists() ? ISO_FILE_ACCESS_DENIED : ISO_FILE_DOESNT_EXIST;
    // As the library's own streams: 2 grown, 3 shrunk since it was added.
    const qint64 now = d->file.size();
    return now == d->size ? ISO_SUCCESS : (now < d->size ? 3 : 2);
}

int sourceClose(IsoStream *stream)
{
    SourceData *d = dataOf(stream);
    if (!d->file.isOpen())
        return ISO_FILE_NOT_OPENED;
    d->file.close();
    return ISO_SUCCESS;
}

off_t sourceSize(IsoStream *stream)
{
    return off_t(dataOf(stream)->size);
}

// The whole count, unless the end or an error comes first.
int sourceRead(IsoStream *stream, void *buf, size_t count)
{
    SourceData *d = dataOf(stream);
    if (!d->file.isOpen())
        return ISO_FILE_NOT_OPENED;
    const qint64 want = qint64(std::min<size_t>(count, std::numeric_limits<int>::max()));
    qint64 got = 0;
    while (got < want) {
        const qint64 n = d->file.read(static_cast<char *>(buf) + got, want - got);
        if (n < 0)
            return ISO_FILE_READ_ERROR;
        if (n == 0)
            break;
        got += n;
    }
    return int(got);
}

int sourceRepeatable(IsoStream *)
{
    return 1;
}

// No file system id: the serial number keeps streams of different files
// apart, so the library never takes two of them for one file.
void sourceId(IsoStream *stream, unsigned int *fsId, dev_t *devId, ino_t *inoId)
{
    *fsId = 0;
    *devId = 0;
    *inoId = dataOf(stream)->serial;
}

void sourceFree(IsoStream *stream)
{
    delete dataOf(stream);
}

int sourceUpdateSize(IsoStream *stream)
{
    SourceData *d = dataOf(stream);
    const QFileInfo info(d->path);
    if (!info.exists())
        return ISO_FILE_DOESNT_EXIST;
    d->size = info.size();
    return ISO_SUCCESS;
}

IsoStream *sourceInput(IsoStream *, int)
{
    return nullptr;
}

IsoStream *makeStream(const QString &path, qint64 size);

int sourceClone(IsoStream *old, IsoStream **copy, int flag)
{
    if (flag)
        return ISO_STREAM_NO_CLONE;
    const SourceData *d = dataOf(old);
    *copy = makeStream(d->path, d->size);
    return *copy ? ISO_SUCCESS : ISO_OUT_OF_MEM;
}

IsoStreamIface g_sourceClass = {
    4,           {'u', 's', 'e', 'r'}, sourceOpen,       sourceClose,
    sourceSize,  sourceRead,           sourceRepeatable, sourceId,
    sourceFree,  sourceUpdateSize,     sourceInput,      nullptr,
    sourceClone,
};

IsoStream *makeStream(const QString &path, qint64 size)
{
    // The library frees the head with free().
    auto *head = static_cast<StreamHead *>(std::malloc(sizeof(StreamHead)));
    if (!head)
        return nullptr;
    auto *d = new SourceData;
    d->path = path;
    d->size = size;
    d->serial = g_serial.fetch_add(1);
    head->iface = &g_sourceClass;
    head->refcount = 1;
    head->data = d;
    return reinterpret_cast<IsoStream *>(head);
}

} // namespace

IsoStream *newSourceStream(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    return makeStream(path, info.size());
}

} // namespace fm
