#pragma once

#include "archive/SessionCheck.h"

#include <QList>
#include <QString>

#include <functional>

namespace fm {

// CD/DVD writers driven through the system's recording service (Windows:
// IMAPI2, RecordingServiceWin.cpp; elsewhere there are none). Internal to
// the recorder. Every call does its service work on a thread of its own with
// the service initialised there, so it may be called from any thread; write
// blocks its caller (the recorder's writer thread) until the session is done.
namespace recordingService {

struct Writer
{
    QString uniqueId;
    QString volume; // "E:"
    QString vendor, product;
};

// The disc in a writer.
struct Medium
{
    enum State { NoDisc, Blank, Appendable, Closed, Damaged, NotWritable, WriteProtected, Held };
    State state = NoDisc;
    QString type;                 // "CD-R", "DVD+R", ...
    qint64 nextWritable = 0;      // block where the next session starts
    qint64 freeBlocks = 0;        // from there to the end
    qint64 lastSessionStart = -1; // -1: no session yet
    QString holder;               // Held: the program that holds the writer
};

// Why a medium cannot take a session (empty for Blank and Appendable).
QString mediumProblem(const QString &volume, const Medium &m);

QList<Writer> writers(QString *error);
bool queryMedium(const QString &uniqueId, Medium *medium, QString *error);

// Fills buf with up to max bytes of the session, in order; the count, or -1
// with error set.
using Pull = std::function<qint64(char *buf, qint64 max, QString *error)>;
struct WriteHooks
{
    std::function<void(qint64 bytesWritten)> progress;
    std::function<void()> finalizing;
    std::function<bool()> cancelRequested;
};
// Writes bytes (a multiple of 2048) from pull as one session at the disc's
// next writable address, leaving the disc open. Empty on success, else why.
QString write(const QString &uniqueId, qint64 bytes, const Pull &pull, const WriteHooks &hooks);
QString eject(const QString &uniqueId);

// Reads the disc in the drive of volume ("E:") block by block, as the system
// reads a data disc.
MediumReader volumeReader(const QString &volume);

} // namespace recordingService
} // namespace fm
