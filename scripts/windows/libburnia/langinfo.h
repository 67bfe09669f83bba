/* Windows: file names reach the libraries in UTF-8 (the program sets it). */
#pragma once
#define CODESET 14
static inline char *nl_langinfo(int item)
{
    (void)item;
    return (char *)"UTF-8";
}
