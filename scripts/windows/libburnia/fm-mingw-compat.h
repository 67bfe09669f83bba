/* POSIX bits that libburn, libisofs and libisoburn use and MinGW-w64 lacks,
   for their file-backed (stdio:) drives and image files on Windows. Included
   before every source file of the three libraries. */
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

/* Signals do not exist as such: masks are empty, numbers are for tables only. */
#ifndef _FM_SIGSET_T
#define _FM_SIGSET_T
typedef unsigned long sigset_t;
#endif
#define sigemptyset(s) (*(s) = 0, 0)
#define sigfillset(s) (*(s) = ~0UL, 0)
#define sigaddset(s, n) (*(s) |= 1UL << (n), 0)
#define sigdelset(s, n) (*(s) &= ~(1UL << (n)), 0)
#define sigismember(s, n) ((*(s) >> (n)) & 1)
#define SIGHUP 1
#define SIGQUIT 3
#define SIGKILL 9
#define SIGUSR1 10
#define SIGUSR2 12
#define SIGPIPE 13
#define SIGALRM 14
#define SIGCHLD 17
#define SIGCONT 18
#define SIGSTOP 19
#define SIGTSTP 20
#define SIGTTIN 21
#define SIGTTOU 22
#define SIGURG 23
#define SIGXCPU 24
#define SIGXFSZ 25
#define SIGVTALRM 26
#define SIGPROF 27
#define SIGWINCH 28
#define SIGPOLL 29
#define SIGSYS 31

/* No symbolic links on the paths these libraries are given. */
#ifndef S_IFLNK
#define S_IFLNK 0120000
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0140000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) (((m)&S_IFMT) == S_IFSOCK)
#endif
static inline int lstat(const char *path, struct stat *st)
{
    return stat(path, st);
}
static inline int readlink(const char *path, char *buf, unsigned long size)
{
    (void)path;
    (void)buf;
    (void)size;
    errno = EINVAL;
    return -1;
}

/* Descriptors are opened by the libraries themselves with the access they
   need; F_GETFL answers read-write. */
#ifndef O_NONBLOCK
#define O_NONBLOCK 04000
#endif
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
static inline int fcntl(int fd, int cmd, ...)
{
    (void)fd;
    return cmd == F_GETFL ? O_RDWR : 0;
}
#endif

/* Flushing a file to disc; no alarms; a signal to oneself ends the process. */
#include <io.h>
#include <process.h>
#include <stdlib.h>
#define fsync _commit
static inline unsigned alarm(unsigned seconds)
{
    (void)seconds;
    return 0;
}
static inline int kill(int pid, int sig)
{
    (void)pid;
    _exit(128 + sig);
}

/* No owners and groups on Windows files; ISO images still carry them. */
#ifndef FM_HAVE_UID_T
#define FM_HAVE_UID_T
typedef unsigned int uid_t;
typedef unsigned int gid_t;
#endif
typedef unsigned int nlink_t;
static inline uid_t getuid(void)
{
    return 0;
}
static inline uid_t geteuid(void)
{
    return 0;
}
static inline gid_t getgid(void)
{
    return 0;
}
static inline gid_t getegid(void)
{
    return 0;
}

#include <time.h>
#ifndef localtime_r
static inline struct tm *fm_localtime_r(const time_t *t, struct tm *out)
{
    return localtime_s(out, t) == 0 ? out : 0;
}
static inline struct tm *fm_gmtime_r(const time_t *t, struct tm *out)
{
    return gmtime_s(out, t) == 0 ? out : 0;
}
#define localtime_r fm_localtime_r
#define gmtime_r fm_gmtime_r
#endif

/* Pipes in binary mode. */
#define pipe(fds) _pipe((fds), 65536, _O_BINARY)
