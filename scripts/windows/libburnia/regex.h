/* Windows: no POSIX regular expressions. libisoburn uses them only to pick a
   session by a volume id pattern, which this program never asks for; a
   compile reports that patterns are unsupported. */
#pragma once
#include <stddef.h>
typedef struct
{
    size_t re_nsub;
} regex_t;
typedef long regoff_t;
typedef struct
{
    regoff_t rm_so, rm_eo;
} regmatch_t;
#define REG_EXTENDED 1
#define REG_NOSUB 8
#define REG_NOMATCH 1
#define REG_BADPAT 2
static inline int regcomp(regex_t *re, const char *pattern, int flags)
{
    (void)re;
    (void)pattern;
    (void)flags;
    return REG_BADPAT;
}
static inline int regexec(const regex_t *re, const char *s, size_t n, regmatch_t *m, int flags)
{
    (void)re;
    (void)s;
    (void)n;
    (void)m;
    (void)flags;
    return REG_NOMATCH;
}
static inline void regfree(regex_t *re)
{
    (void)re;
}
