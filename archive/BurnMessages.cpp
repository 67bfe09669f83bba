#define _FILE_OFFSET_BITS 64
#include <cstdint>

// clang-format off
// libisofs declares a global struct burn_source that clashes with libburn's
// once the burn namespace is opened, so both come before that. libisoburn.h
// needs the namespace open (libburn.h wraps its API in it under C++).
#include <libisofs/libisofs.h>
#include <libburn/libburn.h>
using namespace burn;
#include <libisoburn/libisoburn.h>
// clang-format on

#include "archive/BurnMessages.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace fm {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

// libburn's notice that its write thread has ended. Its drive state reads
// IDLE a little earlier, while the thread still winds down; touching the
// drive in that gap crashes now and then.
const int kWriteThreadEnded = 0x00020178;

bool isError(const char *severity)
{
    return !strcmp(severity, "SORRY") || !strcmp(severity, "FAILURE") ||
           !strcmp(severity, "FATAL") || !strcmp(severity, "ABORT");
}

// Empties libburn's queue (every severity is queued), handing each message
// to seen(code, severity, text).
template <typename Seen> void takeBurnMessages(Seen &&seen)
{
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, osErrno = 0;
    while (burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) == 1)
        seen(code, severity, QString::fromLocal8Bit(text).trimmed());
}
} // namespace

// Error texts are appended to errors; returns whether the write thread's end
// notice came by.
bool readBurnMessages(QStringList *errors)
{
    bool ended = false;
    takeBurnMessages([&](int code, const char *severity, const QString &text) {
        if (code == kWriteThreadEnded)
            ended = true;
        if (errors && isError(severity))
            *errors << text;
    });
    return ended;
}

// What the drive scan had to say, for a scan that found nothing.
QStringList readScanMessages()
{
    QStringList out;
    takeBurnMessages([&](int, const char *severity, const QString &text) {
        if (!strcmp(severity, "DEBUG") || !strcmp(severity, "UPDATE") ||
            !strcmp(severity, "ERRFILE") || !strcmp(severity, "ALL"))
            return;
        if (!text.isEmpty() && !out.contains(text))
            out << text;
    });
    return out;
}

void readIsoMessages(QStringList *errors)
{
    char text[ISO_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, imgId = 0;
    while (iso_obtain_msgs(const_cast<char *>("SORRY"), &code, &imgId, text, severity) == 1) {
        if (errors)
            *errors << QString::fromLocal8Bit(text).trimmed();
    }
}

QString joinMessages(QStringList errors)
{
    errors.removeAll(QString());
    errors.removeDuplicates();
    return errors.join(QStringLiteral("; "));
}

// Throws away whatever the libraries queued before the operation that follows.
void discardMessages()
{
    readBurnMessages(nullptr);
    readIsoMessages(nullptr);
}

// The error texts the libraries queued since the last discard.
QString takeMessages()
{
    QStringList errors;
    readBurnMessages(&errors);
    readIsoMessages(&errors);
    return joinMessages(errors);
}

// Waits for libburn's write thread to end after the drive went IDLE.
void awaitWriteThreadEnd(QStringList *errors, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (readBurnMessages(errors)) {
            sleepMs(5); // the thread's last two statements
            return;
        }
        sleepMs(5);
    }
}

QString withDetail(const QString &what, const QString &detail)
{
    return detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
}

} // namespace fm
