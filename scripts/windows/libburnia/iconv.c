/*
 * Converts text between a few character sets, one code point at a time: decode() reads it from the
 * source set and encode() writes it in the target set. iconv_open() packs the two sets into the
 * descriptor itself, so there is no allocated state and nothing to release. iconv() drives the
 * loop and turns the helpers' 0 and -1 into the errno values its callers expect.
 */
#include "iconv.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

enum charset { CS_UTF8, CS_ASCII, CS_UTF16LE, CS_UCS2BE, CS_UTF16BE };

/* Ignores case; -1 for a name not in the table. */
static int charset_of(const char *name)
{
    static const struct { const char *name; int cs; } names[] = {
        {"UTF-8", CS_UTF8},       {"UTF8", CS_UTF8},         {"ASCII", CS_ASCII},
        {"US-ASCII", CS_ASCII},   {"ANSI_X3.4-1968", CS_ASCII}, {"WCHAR_T", CS_UTF16LE},
        {"UTF-16LE", CS_UTF16LE}, {"UCS-2BE", CS_UCS2BE},    {"UTF-16BE", CS_UTF16BE},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcasecmp(name, names[i].name) == 0)
            return names[i].cs;
    return -1;
}

iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    const int to = charset_of(tocode), from = charset_of(fromcode);
    if (to < 0 || from < 0) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    /* The descriptor is a number, not an address. Adding 1 keeps it from being NULL: UTF-8 to
       UCS-2BE is 1 + 3 * 16 + 0 = 49, and iconv() gets 3 and 0 back from 48. */
    return (iconv_t)(intptr_t)(1 + to * 16 + from);
}

int iconv_close(iconv_t cd)
{
    (void)cd;
    return 0;
}

/* One code point from in; its length in bytes, 0 when incomplete, -1 when invalid. */
static int decode(int cs, const unsigned char *in, size_t left, uint32_t *cp)
{
    switch (cs) {
    case CS_ASCII:
        if (left < 1) return 0;
        if (in[0] >= 0x80) return -1;
        *cp = in[0];
        return 1;
    case CS_UTF8: {
        if (left < 1) return 0;
        const unsigned char c = in[0];
        int n;
        uint32_t v;
        if (c < 0x80) { *cp = c; return 1; }
        if ((c & 0xE0) == 0xC0) { n = 2; v = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 3; v = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 4; v = c & 0x07; }
        else return -1;
        /* Tested before the following bytes are touched, so a sequence cut off at the end of the
           input is incomplete, not invalid. */
        if (left < (size_t)n) return 0;
        for (int i = 1; i < n; ++i) {
            if ((in[i] & 0xC0) != 0x80) return -1;
            v = (v << 6) | (in[i] & 0x3F);
        }
        /* Refuses forms longer than needed, surrogates and values past the last code point. C0 AF,
           for example, gives 0x2F, which fits one byte. */
        if ((n == 2 && v < 0x80) || (n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
            (v >= 0xD800 && v <= 0xDFFF))
            return -1;
        *cp = v;
        return n;
    }
    default: {
        const int le = cs == CS_UTF16LE;
        if (left < 2) return 0;
        uint32_t u = le ? (uint32_t)(in[0] | in[1] << 8) : (uint32_t)(in[0] << 8 | in[1]);
        /* UCS-2 has no pairs, so each unit is taken as it is, even one from the surrogate range. */
        if (cs == CS_UCS2BE || u < 0xD800 || u > 0xDFFF) { *cp = u; return 2; }
        /* A low half cannot come first. */
        if (u > 0xDBFF) return -1;
        if (left < 4) return 0;
        const uint32_t lo = le ? (uint32_t)(in[2] | in[3] << 8) : (uint32_t)(in[2] << 8 | in[3]);
        /* With both halves present, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. */
        if (lo < 0xDC00 || lo > 0xDFFF) return -1;
        *cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        return 4;
    }
    }
}

/* Writes cp into out; its length, 0 when out is too small, -1 when cs cannot hold it. */
static int encode(int cs, uint32_t cp, unsigned char *out, size_t left)
{
    switch (cs) {
    case CS_ASCII:
        /* Asked before the room is checked, so a character that cannot be held is not reported as
           a full buffer. */
        if (cp >= 0x80) return -1;
        if (left < 1) return 0;
        out[0] = (unsigned char)cp;
        return 1;
    case CS_UTF8:
        if (cp < 0x80) { if (left < 1) return 0; out[0] = (unsigned char)cp; return 1; }
        /* Two bytes up to 0x7FF: 0x3A9 becomes CE A9. */
        if (cp < 0x800) {
            if (left < 2) return 0;
            out[0] = (unsigned char)(0xC0 | cp >> 6); out[1] = (unsigned char)(0x80 | (cp & 0x3F));
            return 2;
        }
        if (cp < 0x10000) {
            if (left < 3) return 0;
            out[0] = (unsigned char)(0xE0 | cp >> 12); out[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            out[2] = (unsigned char)(0x80 | (cp & 0x3F));
            return 3;
        }
        if (left < 4) return 0;
        out[0] = (unsigned char)(0xF0 | cp >> 18); out[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        out[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F)); out[3] = (unsigned char)(0x80 | (cp & 0x3F));
        return 4;
    default: {
        const int le = cs == CS_UTF16LE;
        uint32_t units[2];
        int n = 1;
        if (cp < 0x10000) units[0] = cp;
        else if (cs == CS_UCS2BE) return -1;
        else { units[0] = 0xD800 + ((cp - 0x10000) >> 10); units[1] = 0xDC00 + ((cp - 0x10000) & 0x3FF); n = 2; }
        if (left < (size_t)(2 * n)) return 0;
        for (int i = 0; i < n; ++i) {
            /* Puts the low byte first for little endian and second otherwise. */
            out[2 * i + (le ? 0 : 1)] = (unsigned char)(units[i] & 0xFF);
            out[2 * i + (le ? 1 : 0)] = (unsigned char)(units[i] >> 8);
        }
        return 2 * n;
    }
    }
}

/* On an error the pointers and counts stand at the character that failed, with everything before
   it converted. A caller can make room or add input and call again from there. */
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft)
{
    if (cd == (iconv_t)-1 || cd == NULL) { errno = EBADF; return (size_t)-1; }
    if (inbuf == NULL || *inbuf == NULL)
        return 0; /* stateless: nothing to reset or flush */
    const int code = (int)(intptr_t)cd - 1;
    const int to = code / 16, from = code % 16;
    while (*inbytesleft > 0) {
        uint32_t cp = 0;
        const int n = decode(from, (const unsigned char *)*inbuf, *inbytesleft, &cp);
        if (n == 0) { errno = EINVAL; return (size_t)-1; }
        if (n < 0) { errno = EILSEQ; return (size_t)-1; }
        const int m = encode(to, cp, (unsigned char *)*outbuf, *outbytesleft);
        /* The input has not moved yet, so this character is read again on the next call. */
        if (m == 0) { errno = E2BIG; return (size_t)-1; }
        if (m < 0) { errno = EILSEQ; return (size_t)-1; }
        *inbuf += n; *inbytesleft -= (size_t)n;
        *outbuf += m; *outbytesleft -= (size_t)m;
    }
    /* No character is ever replaced by a similar one, so the count of such replacements is 0. */
    return 0;
}
