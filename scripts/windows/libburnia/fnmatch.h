/* Windows: shell-style matching of * and ? (no brackets, no flags), for
   libisofs's exclusion patterns. */
#pragma once
#define FNM_NOMATCH 1
#define FNM_PATHNAME 1
#define FNM_NOESCAPE 2
#define FNM_PERIOD 4
/* Returns 0 for a match, as POSIX does. With the flags ignored, * also matches "/" and a leading
   dot. */
static inline int fnmatch(const char *pattern, const char *name, int flags)
{
    (void)flags;
    if (*pattern == '\0')
        return *name == '\0' ? 0 : FNM_NOMATCH;
    if (*pattern == '*') {
        /* Lets * take none, one, then more characters: "*.c" on "a.c" fails at "a.c" and matches
           at ".c". */
        for (const char *n = name;; ++n) {
            if (fnmatch(pattern + 1, n, flags) == 0)
                return 0;
            if (*n == '\0')
                return FNM_NOMATCH;
        }
    }
    if (*name != '\0' && (*pattern == '?' || *pattern == *name))
        return fnmatch(pattern + 1, name + 1, flags);
    return FNM_NOMATCH;
}
