/* A small iconv for Windows builds of libisofs: the conversions it asks for
   between UTF-8, ASCII, WCHAR_T (UTF-16LE on Windows), UCS-2BE and UTF-16BE. */
#pragma once
#include <stddef.h>
typedef void *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);
