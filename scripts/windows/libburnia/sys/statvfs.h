/* Windows: the free room of a folder's drive, as statvfs reports it. */
#pragma once
#include <windows.h>
struct statvfs
{
    unsigned long f_bsize, f_frsize;
    unsigned long long f_blocks, f_bfree, f_bavail;
};
static inline int statvfs(const char *path, struct statvfs *out)
{
    ULARGE_INTEGER avail, total, freeb;
    if (!GetDiskFreeSpaceExA(path, &avail, &total, &freeb))
        return -1;
    out->f_bsize = out->f_frsize = 512;
    out->f_blocks = total.QuadPart / 512;
    out->f_bfree = freeb.QuadPart / 512;
    out->f_bavail = avail.QuadPart / 512;
    return 0;
}
