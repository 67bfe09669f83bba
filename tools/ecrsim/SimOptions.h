#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace fm {

// What a request asks for, as the simulator tells requests apart.
enum class SimRequest {
    Handshake,  // command 14, parameter 1
    Info,       // command 14, parameter 16
    Status,     // command 0, parameter 0
    Report,     // command 14, a read-mode parameter, the range in the data
    Page,       // command 14, a read-mode parameter, the page number in the data
    Disconnect, // command 14, parameter 2
    Other,      // anything else: answered with a frame that repeats the request
};

QString simRequestName(SimRequest kind);

// Which requests a chosen fault hits. Text form: "KIND[:PAGE][*TIMES]" where
// KIND is handshake, info, status, report, page, disconnect, other or any;
// PAGE (only with page) picks one page; TIMES limits the fault to the first
// TIMES matching requests, so that a retry may then succeed.
struct SimSelector
{
    bool any = false;
    SimRequest kind = SimRequest::Other;
    uint32_t page = 0; // 0: every page
    int times = -1;    // -1: every time

    bool matches(SimRequest request, uint32_t pageNo) const;
    QString toString() const;
    static bool parse(const QString &text, SimSelector *out, QString *error = nullptr);
};

enum class SimFault {
    Nak,         // answer 0x05
    Busy,        // answer 0x55
    BadChecksum, // a reply frame whose checksum is off by one bit
    WrongHeader, // a reply frame whose command does not repeat the request's
    Drop,        // no answer
};

struct SimFaultRule
{
    SimFault fault = SimFault::Nak;
    SimSelector when;
    bool operator==(const SimFaultRule &o) const
    {
        return fault == o.fault && o.when.toString() == when.toString();
    }
};

// Everything that shapes the register's behaviour. A test fills it in and
// hands it to EcrSim (also while the simulator runs); the ecrsim program fills
// it from its command line.
struct SimOptions
{
    // Line: index 0..4 of 9600, 19200, 38400, 57600, 115200 bit/s. The register
    // hears only frames sent at its current rate (the configured one until a
    // handshake agrees on another; back to it when the PC closes the port).
    int rateIndex = 0;
    bool anyRate = false;        // hear frames at every rate
    uint32_t registerNumber = 0; // answer only handshakes for this number; 0: any

    // Register information and status.
    QByteArray modelName = "QRV SIM-1";
    uint16_t infoValue = 480; // data bytes 12-13 of the information reply
    bool memoryClosed = true; // status byte 15

    // Fiscal memory and reports.
    int zCount = 400;                // daily closures 1..zCount, one a day from 2 Jan 2013
    int64_t reportLines = -1;        // report lines whatever the range; -1: from the range
    int64_t reportPages = -1;        // report pages whatever the range (reportLines wins)
    bool blankSummaryHeader = false; // Summary: lines 2 and 3 of the last page empty
    bool neverLastPage = false;      // no last-page mark: the report's pages over and over
    bool refuseReports = false;
    uint8_t refuseCode = 0x01; // reply byte 0 of a refused report request

    // Handshake and disconnect.
    int firstAnswerAttempt = 1; // ignore handshakes before this attempt of a session
    bool busyHandshake = false; // answer 0x55 to every handshake
    bool silentDisconnect = false;
    bool silent = false; // answer nothing at all

    // Chosen faults.
    QList<SimFaultRule> faults;
    int noiseBefore = 0;     // noise bytes before every reply
    bool byteByByte = false; // hand replies to the line one byte at a time
    int byteGapUs = 500;     // gap between those bytes
    int thinkMs = 0;         // delay before every answer
    bool pace = false;       // take the line time of every byte, both ways

    // A noisy line, driven by a seeded generator so that a run can be repeated.
    uint64_t seed = 1;
    double bitErrorRate = 0;  // per byte sent: one bit flipped
    double dropRate = 0;      // per byte sent: lost
    double duplicateRate = 0; // per byte sent: doubled
    double noiseRate = 0;     // per reply: a burst of noise after it
    double lateRate = 0;      // per reply: sent lateMs late
    int lateMs = 0;
    double nakRate = 0; // per request: 0x05 instead of the answer
    int64_t silentAfterPage =
        0; // go silent after serving this page (0: never) until the port closes
    bool faultsOnReceive = false; // bit errors, drops and doubles also on what the PC sends

    // Bit/s of a rate index; 0 for an index outside 0..4.
    static int lineRate(int rateIndex);
};

struct SimStats
{
    // Requests count when the register takes them up, after think time and
    // pacing, or at once when the PC closes the port (their answers are then
    // dropped, so that nothing of one session reaches the next).
    int framesReceived = 0;     // whole frames with a good checksum, heard at the register's rate
    int badFrames = 0;          // whole frames with a bad checksum
    int wrongRateFrames = 0;    // whole frames sent at a rate the register was not at
    int handshakes = 0;         // handshake frames heard
    int handshakesAnswered = 0; // of which answered 0x02
    int disconnects = 0;        // disconnect frames heard
    QList<int> endCodes;        // their end codes, in order
    QMap<int, int> requestsByCommand;
    QMap<SimRequest, int> requestsByKind;
    QByteArray lastHandshake;      // the last handshake block heard (261 bytes)
    int lastHandshakeLineRate = 0; // the PC's line rate it came at, bit/s
    int currentRate = 0;           // the register's line rate now, bit/s
    int reportsAccepted = 0;
    int reportsRefused = 0;
    uint16_t lastReadMode = 0; // parameter of the last report request
    QByteArray lastRequest;    // the last request block heard (261 bytes)
    int pagesServed = 0;
    uint32_t lastPage = 0;     // last page served, counted past 65535
    uint16_t lastPageWire = 0; // its number as it came (low 16 bits)
    int naksSent = 0;
    int faultsApplied = 0; // chosen and random faults applied
    int portOpens = 0;     // the PC opened the device
    int portCloses = 0;
    int64_t bytesReceived = 0;
    int64_t bytesSent = 0;
};

} // namespace fm
