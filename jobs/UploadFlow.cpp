#include "jobs/UploadFlow.h"

#include "base/Paths.h"
#include "base/ProgressSink.h"
#include "base/ReadMode.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "jobs/PortCloser.h"
#include "jobs/UploadBlocks.h"
#include "link/Defs.h"
#include "link/NetPortName.h"
#include "link/RegisterLink.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"

#include "base/FileError.h"
#include "base/SaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QtEndian>
#include <cstring>

namespace fm {

QString uploadKindName(UploadKind kind)
{
    return kind == UploadKind::Detail ? QStringLiteral("Detail") : QStringLiteral("Summary");
}

int32_t uploadRetryInterval(UploadKind kind)
{
    return kind == UploadKind::Detail ? 2500 : 50000;
}
uint8_t uploadRetryCount(UploadKind)
{
    return 20;
}

void setUploadRetrySettings(RegisterLink &bus, UploadKind kind)
{
    bus.retryInterval = uploadRetryInterval(kind);
    bus.retryCount = uploadRetryCount(kind);
}

namespace {
const QString kDots = QStringLiteral("...");

// A job broken off after the connect sends this many disconnect requests.
constexpr int kBreakDisconnects = 4;

void breakOff(RegisterLink &bus)
{
    for (int i = 0; i < kBreakDisconnects; ++i)
        bus.disconnectRegister(kRegisterNumber, kDisconnectBreak);
}

RegisterStatus registerStatusOf(const uint8_t *d)
{
    RegisterStatus s;
    s.reply0 = d[0];
    s.reply1IsZero = d[1] == 0;
    s.reply2IsZero = d[2] == 0;
    s.reply3Value = qFromLittleEndian<qint32>(d + 3);
    s.reply7Value = qFromBigEndian<qint32>(d + 7);
    s.reply12 = d[12];
    s.fiscalMemoryClosed = d[15];
    return s;
}

bool checkRegisterStatus(RegisterLink &bus, ProgressSink &progress, RegisterStatus *status,
                         bool *cancelled)
{
    progress.showStatus(false, texts().checkRegisterTips + kDots);
    progress.setMargin(0);
    // The request carries the data area as the connect left it.
    if (bus.transact(kStatusCommand, kStatusParameter, bus.reply())) {
        *status = registerStatusOf(bus.reply().data());
        return true;
    }
    breakOff(bus);
    if (cancelled)
        *cancelled = progress.progressState() == ProgressState::Closed;
    progress.showStatus(true, texts().checkRegisterTips + kDots + texts().errorText);
    progress.waitForAcknowledge();
    return false;
}

// One run of a flow: the steps shared by both kinds, with the differences
// switched on kind.
class Flow
{
public:
    Flow(UploadKind kind, const UploadJob &job)
        : m_kind(kind), m_job(job), m_bus(job.registerLink), m_progress(job.progress),
          m_lines(job.reportLines)
    {
        // A register that falls silent is retried for up to retries times the
        // interval (17.5 minutes for a Summary): each retry is shown as it
        // happens, not only the counter standing still.
        m_retryShown = QObject::connect(
            &m_bus, &RegisterLink::retrying, &m_bus,
            [this](int retry, int retries, bool noAnswer) { showRetry(retry, retries, noAnswer); });
    }
    ~Flow() { QObject::disconnect(m_retryShown); }
    Flow(const Flow &) = delete;
    Flow &operator=(const Flow &) = delete;

    UploadOutcome run();

private:
    uint16_t readMode() const
    {
        if (m_kind == UploadKind::Detail)
            return m_job.readOnly ? kDetailReadOnlyMode : kDetailReadMode;
        return m_job.readOnly ? kSummaryReadOnlyMode : kSummaryReadMode;
    }
    QString waitText(uint32_t page) const
    {
        const uint32_t lastWaitPage = m_kind == UploadKind::Detail ? 1 : 2;
        return page <= lastWaitPage ? texts().waitText : texts().uploadText;
    }

    // Error stop: the error status, the operator's OK (at once after Cancel);
    // the port closes as the run ends. Nothing is saved and the list is not touched.
    void errorStop(const QString &text)
    {
        m_out.result = UploadOutcome::Stopped;
        m_out.text = text;
        m_out.cancelled = m_progress.progressState() == ProgressState::Closed;
        m_progress.showStatus(true, text);
        m_progress.waitForAcknowledge();
    }
    void failAfterDisconnect(const QString &text)
    {
        m_bus.disconnectRegister(kRegisterNumber, kDisconnectBreak);
        errorStop(text);
    }

    void showRetry(int retry, int retries, bool noAnswer)
    {
        const auto &say = texts().linkTexts;
        const QString tries = formatText(say[LinkText::Retry],
                                         {say[noAnswer ? LinkText::NoAnswer : LinkText::BadReply],
                                          QString::number(retry), QString::number(retries)});
        m_progress.showStatus(false, m_page > 0 ? formatText(say[LinkText::PageRetry],
                                                             {QString::number(m_page), tries})
                                                : m_stage + QStringLiteral(": ") + tries);
    }
    void showStage(const QString &text)
    {
        m_stage = text;
        m_progress.showStatus(false, text);
    }

    bool pageLoop();
    bool transactPage(uint32_t page, const QByteArray &previous);
    void finish();

    const UploadKind m_kind;
    const UploadJob &m_job;
    RegisterLink &m_bus;
    ProgressSink &m_progress;
    ReportLines &m_lines;
    UploadOutcome m_out;
    QMetaObject::Connection m_retryShown;
    QString m_stage;     // the stage shown, for a retry outside the page loop
    uint32_t m_page = 0; // the page asked for in the page loop
};

UploadOutcome Flow::run()
{
    // The Summary grid is cleared even when the dialog is then cancelled.
    if (m_kind == UploadKind::Summary)
        m_lines.clearText();
    if (!m_job.execute || !m_job.execute(m_out.range))
        return m_out;
    if (m_kind == UploadKind::Detail)
        m_lines.clearText();

    m_bus.commName = m_job.commName;
    m_bus.setBaudIndex(uint8_t(m_job.baudIndex));
    // A network port may take seconds to answer: the operator sees the wait
    // and can cancel it.
    const NetPortName network = parseNetPortName(portDeviceFor(m_job.commName));
    if (network.isValid()) {
        m_progress.show();
        showStage(formatText(texts().linkTexts[LinkText::Connecting], {network.hostPort()}));
    }
    try {
        m_bus.setActive(true);
    } catch (const std::exception &e) {
        // The link has told the operator already.
        m_out.result = UploadOutcome::OpenFailed;
        m_out.text = QString::fromLocal8Bit(e.what());
        m_out.cancelled = m_bus.port()->openError() == SerialPort::OpenCancelled;
        if (network.isValid())
            m_progress.close();
        return m_out;
    }
    const PortCloser closer(m_bus); // on every way out from here

    const BuiltinTexts &t = texts();
    if (!network.isValid())
        m_progress.show();
    showStage(t.connectText + kDots);
    if (!m_bus.connectRegister(kRegisterNumber, false)) {
        failAfterDisconnect(texts().connectText + kDots + texts().errorText);
        return m_out;
    }

    m_stage = texts().checkRegisterTips + kDots; // shown by the check itself
    if (!checkRegisterStatus(m_bus, m_progress, &m_out.status, &m_out.cancelled)) {
        m_out.result = UploadOutcome::Stopped;
        m_out.text = texts().checkRegisterTips + kDots + texts().errorText;
        return m_out;
    }

    if (m_out.status.fiscalMemoryClosed == 0 && m_job.readOnly) {
        breakOff(m_bus);
        errorStop(texts().readOnlyText);
        return m_out;
    }

    const QString caption = m_job.windowCaption;
    showStage(caption + kDots);
    m_progress.setMargin(1);

    RegisterLink::DataArea request;
    writeReportRequest(request.data(), m_out.range);
    if (!m_bus.transact(kRegisterCommand, readMode(), request)) {
        failAfterDisconnect(caption + kDots + texts().errorText);
        return m_out;
    }
    if (m_bus.reply()[0] != kReportAccepted) {
        m_out.refusedCode = m_bus.reply()[0];
        failAfterDisconnect(caption);
        return m_out;
    }

    if (!pageLoop())
        return m_out;
    finish();
    return m_out;
}

bool Flow::pageLoop()
{
    m_progress.setProgress(1);
    m_lines.setRowCount(5);
    m_lines.setLine(0, QByteArray());
    QList<QByteArray> lines; // Detail only: the non-empty lines in the order received
    const uint8_t *data = m_bus.reply().data();
    QByteArray previous(reinterpret_cast<const char *>(data),
                        kDataSize); // the report request's answer

    uint32_t page = 1;
    for (;;) {
        m_progress.showStatus(false, waitText(page));
        m_page = page;
        if (!transactPage(page, previous)) {
            failAfterDisconnect(m_job.windowCaption + kDots + texts().errorText);
            return false;
        }
        previous = QByteArray(reinterpret_cast<const char *>(data), kDataSize);
        m_out.pages = page;
        const bool last = isLastPage(data);
        if (m_kind == UploadKind::Detail) {
            for (int k = 0; k < kPageLines; ++k) {
                QByteArray line = pageLine(data, k);
                if (!line.isEmpty())
                    lines.append(std::move(line));
            }
            m_out.lines = lines.size();
        } else if (last) {
            // Of the last page only lines 2 and 3 are shown, empty or not.
            m_lines.setLine(0, pageLine(data, 2));
            m_lines.setLine(1, pageLine(data, 3));
        } else {
            for (int k = 0; k < kPageLines; ++k) {
                const QByteArray line = pageLine(data, k);
                if (!line.isEmpty()) {
                    appendSummaryLine(m_lines, line);
                    ++m_out.lines;
                }
            }
        }
        if (last)
            break;
        // Pages are numbered in 16 bits: the next request would ask for page
        // 1 again, and a register that never marks its last page would be
        // read for ever.
        if (page >= kMaxReportPages) {
            failAfterDisconnect(
                formatText(texts().linkTexts[LinkText::NoLastPage],
                           {m_job.windowCaption, QString::number(kMaxReportPages)}));
            return false;
        }
        ++page;
        m_progress.setProgress(int(page));
    }

    if (m_kind == UploadKind::Detail) {
        const QList<QByteArray> rows = detailRows(lines);
        lines.clear();
        m_lines.setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            m_lines.setLine(r, rows.at(r));
    }
    return true;
}

// Every page request looks the same on the line, so an answer that was late
// for the request before (the register answered it twice, once late and once
// to the retry) arrives in the place of this one. It is byte for byte the
// answer taken last (answers come in the order asked): ask again. A register
// that really sends the same page twice has it taken after a few asks.
bool Flow::transactPage(uint32_t page, const QByteArray &previous)
{
    constexpr int kEchoAsks = 3;
    RegisterLink::DataArea request;
    writePageRequest(request.data(), page);
    for (int asked = 0;; ++asked) {
        if (!m_bus.transact(kRegisterCommand, readMode(), request))
            return false;
        if (asked == kEchoAsks ||
            std::memcmp(m_bus.reply().data(), previous.constData(), kDataSize) != 0)
            return true;
    }
}

void Flow::finish()
{
    m_page = 0;
    showStage(texts().disconnectText + kDots);
    m_bus.disconnectRegister(kRegisterNumber, kDisconnectDone);

    const QString dir = m_job.reportDir.isEmpty() ? reportDir() : m_job.reportDir;
    const QString path = dir + m_out.range.reportFileName;
    // The report stays in the grid when it cannot be saved; the window and
    // the port are not left hanging (the operator can still save it with
    // "As Save").
    const auto saveFailed = [this](const QString &text, bool taken) {
        m_out.result = UploadOutcome::SaveFailed;
        m_out.text = text;
        m_out.taken = taken;
        m_progress.close();
    };
    const QByteArray content = reportTextContent(m_lines.lines());
    const bool replace = m_out.range.replace;
    if (m_job.listStore) {
        // Another program may hold the list for a while: the operator sees why
        // nothing moves, and may cancel.
        ProgressSink *progress = &m_progress;
        const QMetaObject::Connection waiting = QObject::connect(
            m_job.listStore, &ReportListStore::waitingForList, m_job.listStore,
            [progress](bool waits) {
                if (waits)
                    progress->showStatus(false, texts().linkTexts[LinkText::WaitingForList]);
            });
        const ReportListStore::SavedReport saved = m_job.listStore->saveReport(
            reportTextPath(path), content, uploadKindName(m_kind), replace,
            [progress] { return progress->progressState() == ProgressState::Closed; });
        QObject::disconnect(waiting);
        switch (saved.result) {
        case ReportListStore::SavedReport::Saved:
            m_out.notListed = !saved.listed;
            break;
        case ReportListStore::SavedReport::Taken:
            saveFailed(saved.text, true);
            return;
        case ReportListStore::SavedReport::Failed:
            saveFailed(saved.text, false);
            return;
        case ReportListStore::SavedReport::Cancelled:
            // Nothing saved: the run ends as any cancelled one does.
            m_out.result = UploadOutcome::Stopped;
            m_out.text = texts().linkTexts[LinkText::CancelledSaving];
            m_out.cancelled = true;
            return;
        }
    } else {
        try {
            if (replace)
                writeReportText(reportTextPath(path), m_lines.lines());
            else if (!writeNewFile(reportTextPath(path), content)) {
                saveFailed(formatText(texts().linkTexts[LinkText::NameTaken],
                                      {QDir::toNativeSeparators(reportTextPath(path))}),
                           true);
                return;
            }
        } catch (const FileError &e) {
            saveFailed(e.message(), false);
            return;
        }
    }
    m_out.path = path;
    m_out.result = UploadOutcome::Saved;
    m_progress.close();
}

} // namespace

bool checkRegisterStatus(RegisterLink &bus, ProgressSink &progress, RegisterStatus *status)
{
    return checkRegisterStatus(bus, progress, status, nullptr);
}

QList<QByteArray> detailRows(const QList<QByteArray> &lines)
{
    const qsizetype n = lines.size();
    QList<QByteArray> rows;
    if (n == 0) {
        rows.append(QByteArray());
        return rows;
    }
    rows.reserve(n < 2 ? 3 : n + 1);
    rows.append(QByteArray());
    if (n == 1) {
        rows.append(QByteArray());
        rows.append(lines.at(0));
        return rows;
    }
    // The register sends the title and the range last; they go on top.
    rows.append(lines.at(n - 2));
    rows.append(lines.at(n - 1));
    for (qsizetype i = 0; i < n - 2; ++i)
        rows.append(lines.at(i));
    return rows;
}

void appendSummaryLine(ReportLines &report, const QByteArray &line)
{
    const int r = report.count();
    report.setLine(r - 3, line);
    report.setRowCount(r + 1);
    report.setCurrentRow(r);
    report.setLine(r - 2, QByteArray());
}

UploadOutcome uploadReport(UploadKind kind, const UploadJob &job)
{
    return Flow(kind, job).run();
}

} // namespace fm
