/* Windows: no group database; names in images stay numbers. */
#pragma once
struct group
{
    char *gr_name;
    unsigned int gr_gid;
};
static inline struct group *getgrnam(const char *name)
{
    (void)name;
    return 0;
}
static inline struct group *getgrgid(unsigned int gid)
{
    (void)gid;
    return 0;
}
