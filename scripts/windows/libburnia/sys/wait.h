/* Windows: no child processes in these libraries (external filters fail to start). */
#pragma once
#include <errno.h>
#define WNOHANG 1
#define WIFEXITED(s) 1
#define WEXITSTATUS(s) ((s)&0xff)
#define WIFSIGNALED(s) 0
#define WTERMSIG(s) 0
static inline int waitpid(int pid, int *status, int options)
{
    (void)pid;
    (void)status;
    (void)options;
    errno = ECHILD;
    return -1;
}
static inline int fork(void)
{
    errno = ENOSYS;
    return -1;
}
