/* Windows: no user database; names in images stay numbers. */
#pragma once
struct passwd
{
    char *pw_name;
    unsigned int pw_uid;
    unsigned int pw_gid;
};
static inline struct passwd *getpwnam(const char *name)
{
    (void)name;
    return 0;
}
static inline struct passwd *getpwuid(unsigned int uid)
{
    (void)uid;
    return 0;
}
