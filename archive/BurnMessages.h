#pragma once

#include <QString>
#include <QStringList>

namespace fm {

// What libburn and libisofs have to say: the recorder routes every message
// into their queues and drains them around each operation. Internal to the
// recorder.

// Error texts are appended to errors (null: thrown away); returns whether
// libburn's notice that its write thread has ended came by.
bool readBurnMessages(QStringList *errors);
// What the drive scan had to say, for a scan that found nothing.
QStringList readScanMessages();
void readIsoMessages(QStringList *errors);
QString joinMessages(QStringList errors);
// Throws away whatever the libraries queued before the operation that follows.
void discardMessages();
// The error texts the libraries queued since the last discard.
QString takeMessages();
// Waits for libburn's write thread to end after the drive went IDLE.
void awaitWriteThreadEnd(QStringList *errors, int timeoutMs);
// "what: detail", or what alone.
QString withDetail(const QString &what, const QString &detail);
void sleepMs(int ms);

} // namespace fm
