// detail and summary: the report flows of the report window's two buttons.
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"
#include "tools/fmreport/Console.h"
#include "tools/fmreport/ConsoleSink.h"

#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "jobs/UploadFlow.h"
#include "jobs/UploadRange.h"
#include "link/RegisterLink.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <limits>
#include <optional>

namespace fm {

namespace {

// The progress window of a report on the console. On a terminal the stage and
// the page counter share one line that is rewritten in place (the rest of the
// old line erased by ESC [ K, or by spaces where the console shows escapes as
// text); otherwise each new stage is one line (a report of 20,000 pages does
// not print 20,000).
// Errors and Cancel go through the console sink as for every command.
class ReportProgress : public ProgressSink
{
public:
    ReportProgress(ConsoleSink &console, QTextStream &out, bool terminal, bool escapes)
        : m_console(console), m_out(out), m_terminal(terminal), m_escapes(escapes)
    {
    }

    void show() override
    {
        m_console.show();
        m_stage.clear();
        m_page = 0;
    }
    void close() override
    {
        endLine();
        m_console.close();
    }
    void showStatus(bool error, const QString &text) override
    {
        if (m_console.progressState() == ProgressState::Closed)
            return;
        if (error) {
            endLine();
            m_console.showStatus(true, text);
            return;
        }
        if (text == m_stage)
            return;
        m_stage = text;
        if (m_terminal)
            redraw();
        else
            m_out << text << Qt::endl;
    }
    void setMargin(int total) override { m_console.setMargin(total); }
    void setProgress(int current) override
    {
        m_page = current;
        if (m_terminal)
            redraw();
    }
    ProgressState progressState() const override { return m_console.progressState(); }
    void waitForAcknowledge() override
    {
        endLine();
        m_console.waitForAcknowledge();
    }

    void endLine()
    {
        if (m_lineOpen)
            m_out << Qt::endl;
        m_lineOpen = false;
        m_shown = 0;
    }

private:
    void redraw()
    {
        if (m_console.progressState() == ProgressState::Closed)
            return;
        QString line = m_stage;
        // The counter belongs to the page loop's stages.
        if (m_page > 0 && (m_stage == texts().waitText || m_stage == texts().uploadText))
            line += QStringLiteral(" page %1").arg(m_page);
        // Back to the start of the line, the text, then clear what is left.
        m_out << '\r' << line;
        if (m_escapes)
            m_out << "\x1b[K";
        else if (line.size() < m_shown)
            m_out << QString(m_shown - line.size(), QLatin1Char(' '));
        m_out << Qt::flush;
        m_shown = line.size();
        m_lineOpen = true;
    }

    ConsoleSink &m_console;
    QTextStream &m_out;
    const bool m_terminal;
    const bool m_escapes;
    qsizetype m_shown = 0; // the length of the line as it stands
    QString m_stage;
    int m_page = 0;
    bool m_lineOpen = false;
};

// What a detail or summary command line asks for, read and checked.
struct UploadRequest
{
    UploadRange range;
    bool readOnly = false;
    bool replace = false; // --replace: a report of the same file name may go
    int retryInterval = 0;
    int retryCount = 0;
};

// The options and the range of a detail or summary command line. Empty after
// --help or a usage error, with *status the command's exit status.
std::optional<UploadRequest> readUploadRequest(UploadKind kind, CliContext &cx,
                                               const QStringList &args, int *status)
{
    const bool detail = kind == UploadKind::Detail;
    CommandOptions opts(
        cx, detail ? QStringLiteral("detail") : QStringLiteral("summary"),
        QStringLiteral("--name NAME (--z | --date) FROM TO"),
        QStringLiteral("%1 report of a range of daily closures, by Z number or by date, saved as\n"
                       "Report/NAME_FROM_TO.txt and added to the report list.")
            .arg(detail ? QStringLiteral("Detail") : QStringLiteral("Summary")));
    const QCommandLineOption nameOpt = opts.add(
        {QStringLiteral("name")}, QStringLiteral("Name of the report."), QStringLiteral("NAME"));
    const QCommandLineOption zOpt(
        opts.add({QStringLiteral("z")},
                 QStringLiteral("FROM and TO are Z numbers, up to 4 digits (also --z).")));
    const QCommandLineOption dateOpt(
        opts.add({QStringLiteral("date")}, QStringLiteral("FROM and TO are dates, DDMMYY.")));
    const QCommandLineOption readOnlyOpt(opts.add(
        {QStringLiteral("read-only")},
        QStringLiteral("ReadOnly Mode: only from a register whose fiscal memory is closed.")));
    const QCommandLineOption intervalOpt(
        opts.add({QStringLiteral("retry-interval")},
                 QStringLiteral("Wait for an answer this long before asking again (default %1).")
                     .arg(uploadRetryInterval(kind)),
                 QStringLiteral("MS")));
    const QCommandLineOption replaceOpt(
        opts.add({QStringLiteral("replace")},
                 QStringLiteral("Replace a report of the same file name (Detail and Summary of one "
                                "name and range share it; letter case does not count). Without it "
                                "such a report is left alone and the status is 8.")));
    const QCommandLineOption countOpt(
        opts.add({QStringLiteral("retry-count")},
                 QStringLiteral("Ask again this many times, 0..30 (default %1).")
                     .arg(uploadRetryCount(kind)),
                 QStringLiteral("N")));
    const auto stop = [status](int code) {
        *status = code;
        return std::nullopt;
    };
    if (!opts.parse(args))
        return stop(opts.status());

    UploadRequest request;
    request.retryInterval = uploadRetryInterval(kind);
    request.retryCount = uploadRetryCount(kind);
    if (!opts.number(intervalOpt, 1, std::numeric_limits<int>::max(), &request.retryInterval,
                     QStringLiteral("--retry-interval takes milliseconds")) ||
        !opts.number(countOpt, 0, 30, &request.retryCount,
                     QStringLiteral("--retry-count takes 0..30")))
        return stop(opts.status());
    const QString name = opts.value(nameOpt).trimmed();
    if (name.isEmpty())
        return stop(opts.usageError(QStringLiteral("--name is missing")));
    if (opts.isSet(zOpt) && opts.isSet(dateOpt))
        return stop(opts.usageError(QStringLiteral("give one range, --z or --date")));
    const QStringList range2 = opts.positional();
    if ((!opts.isSet(zOpt) && !opts.isSet(dateOpt)) || range2.size() < 2)
        return stop(
            opts.usageError(QStringLiteral("give a range, --z FROM TO or --date DDMMYY DDMMYY")));
    if (range2.size() > 2)
        return stop(opts.usageError(QStringLiteral("unexpected \"%1\"").arg(range2[2])));
    const int rangeType = opts.isSet(zOpt) ? 0 : 1;
    const QString from = range2[0], to = range2[1];
    if (rangeType == 0 && (!allDigits(from) || !allDigits(to) || from.size() > 4 || to.size() > 4))
        return stop(opts.usageError(QStringLiteral("--z takes two Z numbers of up to 4 digits")));
    if (rangeType == 1 &&
        (!allDigits(from) || !allDigits(to) || from.size() != 6 || to.size() != 6))
        return stop(opts.usageError(QStringLiteral("--date takes two dates of 6 digits, DDMMYY")));
    request.readOnly = opts.isSet(readOnlyOpt);
    request.replace = opts.isSet(replaceOpt);

    UploadRange &range = request.range;
    range.reportFileName = makeReportFileName(name, from, to);
    range.replace = request.replace;
    const QString problem = reportNameProblem(QStringLiteral("--name"), name, range.reportFileName);
    if (!problem.isEmpty())
        return stop(opts.usageError(problem));
    range.rangeType = rangeType;
    (rangeType == 0 ? range.zFrom : range.dateFrom) = rangeNumber(from);
    (rangeType == 0 ? range.zTo : range.dateTo) = rangeNumber(to);
    return request;
}

// A report of that file name, on disc or listed under any letter case, is
// only replaced when asked for: Detail and Summary share the name. ExitOk to
// go on (saying what is replaced), else the command's exit status.
int checkReportTaken(CliContext &cx, const ReportListStore &listStore, const UploadRequest &request)
{
    const QString fileName = request.range.reportFileName;
    const QString path = reportDir() + fileName;
    const int listed = listStore.listedRow(fileName);
    if (listed < 0 && !QFileInfo(path).isFile())
        return ExitOk;
    const ReportEntry *entry = listed >= 0 ? &listStore.reportList->entry(listed) : nullptr;
    const QString type = entry ? CodePage::decode(entry->sType) : QString();
    const QString what =
        type.isEmpty() ? QStringLiteral("a report") : QStringLiteral("a %1 report").arg(type);
    const QString where =
        QDir::toNativeSeparators(entry ? ReportListStore::pathOf(entry->FileName) : path);
    if (!request.replace) {
        cx.err << "fmreport: " << where << " is " << what
               << " already; give --replace to replace it." << Qt::endl;
        return ExitReportExists;
    }
    cx.out << "Replacing " << what << ": " << where << Qt::endl;
    return ExitOk;
}

// "Z 1 to 31", "dates 010126 to the last": a range as the options gave it.
QString rangeText(const UploadRange &r)
{
    if (r.rangeType == kRangeByZ) {
        return QStringLiteral("Z %1 to %2")
            .arg(r.zFrom)
            .arg(r.zToEnd ? QStringLiteral("the last") : QString::number(r.zTo));
    }
    const auto date = [](int32_t d) {
        return QStringLiteral("%1").arg(d, 6, 10, QLatin1Char('0'));
    };
    return QStringLiteral("dates %1 to %2")
        .arg(date(r.dateFrom), r.dateToEnd ? QStringLiteral("the last") : date(r.dateTo));
}

// What the run ended in, said on the console, as the command's exit status.
int uploadExitStatus(CliContext &cx, const UploadOutcome &out)
{
    switch (out.result) {
    case UploadOutcome::Saved:
        if (out.notListed)
            return ExitNotListed; // the message said it: on disc, not listed
        cx.out << "Saved " << QDir::toNativeSeparators(out.path) << " (" << out.pages
               << (out.pages == 1 ? " page, " : " pages, ") << out.lines
               << (out.lines == 1 ? " line)" : " lines)") << Qt::endl;
        return ExitOk;
    case UploadOutcome::OpenFailed:
        return cx.interrupted() || out.cancelled ? ExitInterrupted : ExitOpenFailed;
    case UploadOutcome::SaveFailed:
        if (out.taken) {
            // Another program saved that name during this run.
            cx.err << "fmreport: " << out.text
                   << "; nothing was saved. Give --replace to replace it." << Qt::endl;
            return ExitReportExists;
        }
        cx.err << "fmreport: " << out.text << Qt::endl;
        return ExitFileError;
    case UploadOutcome::Stopped:
        // The stop's own text names only the stage; a refusal says what was refused.
        if (out.refusedCode >= 0)
            cx.err << "fmreport: the register refused the report of " << rangeText(out.range)
                   << " (its code " << out.refusedCode << ")" << Qt::endl;
        break;
    case UploadOutcome::NotRun:
        break;
    }
    return cx.interrupted() || out.cancelled ? ExitInterrupted : ExitRegisterFailed;
}

int runUpload(UploadKind kind, CliContext &cx, const QStringList &args)
{
    int status = ExitOk;
    const std::optional<UploadRequest> request = readUploadRequest(kind, cx, args, &status);
    if (!request)
        return status;

    // The report list, as the desktop program keeps it. Its problems are
    // lines on the error stream; one when it is opened ends the command.
    ReportListStore listStore;
    QObject::connect(&listStore, &ReportListStore::listError, &listStore,
                     [&cx](const QString &text) { cx.err << "fmreport: " << text << Qt::endl; });
    if (!listStore.openList())
        return ExitFileError;
    status = checkReportTaken(cx, listStore, *request);
    if (status != ExitOk)
        return status;

    cx.bus.retryInterval = request->retryInterval;
    cx.bus.retryCount = uint8_t(request->retryCount);

    ReportLines lines;
    ReportProgress progress(cx.sink, cx.out, isConsole(stdout), consoleTakesEscapes(stdout));
    UploadJob job{cx.bus, progress, lines};
    job.listStore = &listStore;
    job.execute = [&request](UploadRange &r) {
        r = request->range;
        return true;
    };
    job.commName = cx.commName;
    job.baudIndex = cx.baudIndex;
    job.readOnly = request->readOnly || cx.readOnly;

    const UploadOutcome out = uploadReport(kind, job);
    progress.endLine();
    // "Not in the report list" stays true: the write at the end does not
    // list it after all.
    if (out.result == UploadOutcome::Saved && out.notListed)
        listStore.dropPendingChanges();
    return uploadExitStatus(cx, out);
}

} // namespace

int runDetailCli(CliContext &cx, const QStringList &args)
{
    return runUpload(UploadKind::Detail, cx, args);
}

int runSummaryCli(CliContext &cx, const QStringList &args)
{
    return runUpload(UploadKind::Summary, cx, args);
}

} // namespace fm
