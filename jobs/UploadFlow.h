#pragma once

#include "jobs/UploadRange.h"
#include "link/Defs.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace fm {

class ProgressSink;
class ReportLines;
class RegisterLink;
class ReportListStore;

// The register's answer to the status request (command 0). Only
// fiscalMemoryClosed is consulted; the rest is kept as it came.
struct RegisterStatus
{
    uint8_t reply0 = 0;
    bool reply1IsZero = false;
    bool reply2IsZero = false;
    int32_t reply3Value = 0; // bytes 3-6, least significant first
    int32_t reply7Value = 0; // bytes 7-10, most significant first
    uint8_t reply12 = 0;
    uint8_t fiscalMemoryClosed = 0; // byte 15; non-zero: closed
};

enum class UploadKind { Detail, Summary };

// Page numbers travel in 16 bits: a report ends by page 65,535 or is not read.
inline constexpr uint32_t kMaxReportPages = 65535;

// "Detail" or "Summary", the list's sType.
QString uploadKindName(UploadKind kind);

// What each report button gives the link before its flow: Detail 2500 ms and
// 20 retries, Summary 50000 ms and 20. The values stay set afterwards.
int32_t uploadRetryInterval(UploadKind kind);
uint8_t uploadRetryCount(UploadKind kind);
void setUploadRetrySettings(RegisterLink &bus, UploadKind kind);

// The status check both flows run after connectRegister: "Check ecr status..." and
// transact(kStatusCommand, kStatusParameter) with the data area as the connect
// step left it. On success *status is filled and the result is true. On
// failure: four disconnectRegister(kRegisterNumber, kDisconnectBreak), the error
// status, the wait for the operator; false.
bool checkRegisterStatus(RegisterLink &bus, ProgressSink &progress, RegisterStatus *status);

// Everything a flow works with. The report window fills it from its own
// controls; the command line from its options.
struct UploadJob
{
    UploadJob(RegisterLink &bus, ProgressSink &progress, ReportLines &lines)
        : registerLink(bus), progress(progress), reportLines(lines)
    {
    }

    RegisterLink &registerLink;
    ProgressSink &progress;
    // The report text the flow fills and saves (the report window shows it).
    ReportLines &reportLines;
    // The report list that gets the saved report; nullptr: none.
    ReportListStore *listStore = nullptr;
    // The range dialog's Execute: true and the range filled when the operator
    // accepted, false when cancelled.
    std::function<bool(UploadRange &)> execute;
    // The port ("COM" + portIndex, or a device) and the baud-rate index.
    QString commName;
    int baudIndex = 0;
    // The report window's caption: the stage text of the report request.
    QString windowCaption = QStringLiteral("FM Report");
    // "ReadOnly Mode": the report is asked for in the read-only read modes,
    // which a register whose fiscal memory is not closed refuses.
    bool readOnly = false;
    // Where the report is saved; empty: reportDir().
    QString reportDir;
};

struct UploadOutcome
{
    enum Result {
        NotRun,     // the range dialog was cancelled
        OpenFailed, // the port could not be opened (the link showed why)
        Stopped,    // an error stop (or the operator cancelled); nothing saved
        SaveFailed, // the report came but could not be written; text is why
        Saved,
    };
    Result result = NotRun;
    // The error stop's text (also when Cancel kept it from being shown), or
    // the file system's message of a failed save.
    QString text;
    // The operator had closed the progress window (Cancel) before the stop.
    bool cancelled = false;
    // SaveFailed because a report of that name was there (range.replace not
    // set); text says which.
    bool taken = false;
    // The register refused the report request: byte 0 of its reply; -1 when
    // it did not refuse.
    int refusedCode = -1;
    UploadRange range;
    QString path; // the report file (when saved)
    // Saved, but the report list could not take it (the list store's
    // listError() said why).
    bool notListed = false;
    RegisterStatus status; // as the status check read it
    uint32_t pages = 0;    // pages received
    int64_t lines = 0;     // non-empty lines received
};

// The Detail and the Summary flow. Every failure ends in the progress sink's
// error state with the text of its stage and closes the port; nothing is
// saved then. A normal end disconnects, saves the lines as reportDir +
// reportFileName, enters it into the list, closes the sink and the port.
UploadOutcome uploadReport(UploadKind kind, const UploadJob &job);

// The arrangements, for whoever needs them without a register.
// Detail: the lines in the order received, as report rows.
QList<QByteArray> detailRows(const QList<QByteArray> &lines);
// Summary: appends one body line to a report that started with 5 rows and
// makes the new last row current.
void appendSummaryLine(ReportLines &report, const QByteArray &line);

} // namespace fm
