#include "jobs/UploadFlow.h"

#include "base/Paths.h"
#include "base/ProgressSink.h"
#include "base/ReadMode.h"
#include "base/Texts.h"
#include "jobs/UploadBlocks.h"
#include "link/Defs.h"
#include "link/VaskIBus.h"
#include "store/Dm.h"
#include "store/ReportLines.h"
#include "store/ReportText.h"

#include "base/FileError.h"

#include <QDateTime>
#include <cstring>

namespace fm {

TRegisterStatus RegisterStatus;

QString UploadKindName(UploadKind kind)
{
    return kind == UploadKind::Detail ? QStringLiteral("Detail") : QStringLiteral("Summary");
}

int32_t UploadRetryInterval(UploadKind kind)
{
    return kind == UploadKind::Detail ? 2500 : 50000;
}
uint8_t UploadRetryCount(UploadKind)
{
    return 20;
}

void SetUploadRetrySettings(TVaskIBusComm &bus, UploadKind kind)
{
    bus.RetryInterval = UploadRetryInterval(kind);
    bus.RetryCount = UploadRetryCount(kind);
}

namespace {
const QString kDots = QStringLiteral("...");

void disconnectTimes(TVaskIBusComm &bus, int times)
{
    for (int i = 0; i < times; ++i)
        bus.Disconnect(kRegisterNumber, kDisconnectBreak);
}

void fillRegisterStatus(const uint8_t *d)
{
    TRegisterStatus s;
    s.Reply0 = d[0];
    s.Reply1IsZero = d[1] == 0;
    s.Reply2IsZero = d[2] == 0;
    uint32_t v3 = 0;
    CopyBytes(&v3, d + 3, 4);
    uint32_t v7 = 0;
    CopyBytes(&v7, d + 7, 4);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    v3 = SwapBytes32(v3);
#else
    v7 = SwapBytes32(v7);
#endif
    s.Reply3Value = int32_t(v3);
    s.Reply7Value = int32_t(v7);
    s.Reply12 = d[12];
    s.FiscalMemoryClosed = d[15];
    RegisterStatus = s;
}

bool checkRegisterStatus(TVaskIBusComm &bus, ProgressSink &progress, bool *cancelled)
{
    progress.ShowStatus(false, texts().sCheckEcrTips + kDots);
    progress.setMargin(0);
    if (bus.Transact(kStatusCommand, kStatusParameter)) {
        fillRegisterStatus(bus.BlockData.data());
        return true;
    }
    disconnectTimes(bus, 4);
    if (cancelled)
        *cancelled = progress.progressState() == ProgressState::Closed;
    progress.ShowStatus(true, texts().sCheckEcrTips + kDots + texts().sERROR);
    progress.waitForAcknowledge();
    return false;
}

// One run of a flow: the steps shared by both kinds, with the differences
// switched on kind.
class Flow
{
public:
    Flow(UploadKind kind, const UploadJob &job)
        : m_kind(kind), m_job(job), m_bus(job.BusComm), m_progress(job.Progress), m_lines(job.Lines)
    {
    }

    UploadOutcome run();

private:
    uint16_t readMode() const
    {
        return m_kind == UploadKind::Detail ? DetailReadMode : SummaryReadMode;
    }
    bool readOnlyRefuses() const
    {
        return m_kind == UploadKind::Detail ? DetailReadMode == kDetailReadOnlyMode
                                            : SummaryReadMode == kSummaryReadOnlyMode;
    }
    QString waitText(uint32_t page) const
    {
        const uint32_t lastWaitPage = m_kind == UploadKind::Detail ? 1 : 2;
        return page <= lastWaitPage ? texts().sWait : texts().sUpload;
    }

    // Error stop: the error status, the operator's OK (at once after Cancel),
    // the port closed. Nothing is saved and the list is not touched.
    void errorStop(const QString &text)
    {
        m_out.result = UploadOutcome::Stopped;
        m_out.text = text;
        m_out.cancelled = m_progress.progressState() == ProgressState::Closed;
        m_progress.ShowStatus(true, text);
        m_progress.waitForAcknowledge();
        m_bus.SetActive(false);
    }
    void failAfterDisconnect(const QString &text)
    {
        m_bus.Disconnect(kRegisterNumber, kDisconnectBreak);
        errorStop(text);
    }

    bool pageLoop();
    bool transactPage(uint32_t page, const QByteArray &previous);
    void finish();

    const UploadKind m_kind;
    const UploadJob &m_job;
    TVaskIBusComm &m_bus;
    ProgressSink &m_progress;
    ReportLines &m_lines;
    UploadOutcome m_out;
};

UploadOutcome Flow::run()
{
    // The Summary grid is cleared even when the dialog is then cancelled.
    if (m_kind == UploadKind::Summary)
        m_lines.clearText();
    if (!m_job.Execute || !m_job.Execute(m_out.range))
        return m_out;
    if (m_kind == UploadKind::Detail)
        m_lines.clearText();

    m_bus.CommName = m_job.CommName;
    m_bus.SetBaudRate(uint8_t(m_job.BaudIndex));
    try {
        m_bus.SetActive(true);
    } catch (const std::exception &e) {
        // The link has told the operator already.
        m_out.result = UploadOutcome::OpenFailed;
        m_out.text = QString::fromLocal8Bit(e.what());
        return m_out;
    }

    const BuiltinTexts &t = texts();
    m_progress.show();
    m_progress.ShowStatus(false, t.sConnect + kDots);
    if (!m_bus.Connect(kRegisterNumber, false)) {
        failAfterDisconnect(texts().sConnect + kDots + texts().sERROR);
        return m_out;
    }

    if (!checkRegisterStatus(m_bus, m_progress, &m_out.cancelled)) {
        m_out.result = UploadOutcome::Stopped;
        m_out.text = texts().sCheckEcrTips + kDots + texts().sERROR;
        m_bus.SetActive(false);
        return m_out;
    }

    if (RegisterStatus.FiscalMemoryClosed == 0 && readOnlyRefuses()) {
        disconnectTimes(m_bus, 4);
        errorStop(texts().SReadOnly);
        return m_out;
    }

    const QString caption = m_job.WindowCaption;
    m_progress.ShowStatus(false, caption + kDots);
    m_progress.setMargin(1);

    WriteReportRequest(m_bus.BlockData.data(), m_out.range);
    if (!m_bus.Transact(kRegisterCommand, readMode())) {
        failAfterDisconnect(caption + kDots + texts().sERROR);
        return m_out;
    }
    if (m_bus.BlockData[0] != kReportAccepted) {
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
    const uint8_t *data = m_bus.BlockData.data();
    QByteArray previous(reinterpret_cast<const char *>(data),
                        kDataSize); // the report request's answer

    uint32_t page = 1;
    for (;;) {
        WritePageRequest(m_bus.BlockData.data(), page);
        m_progress.ShowStatus(false, waitText(page));
        if (!transactPage(page, previous)) {
            failAfterDisconnect(m_job.WindowCaption + kDots + texts().sERROR);
            return false;
        }
        previous = QByteArray(reinterpret_cast<const char *>(data), kDataSize);
        m_out.pages = page;
        const bool last = IsLastPage(data);
        if (m_kind == UploadKind::Detail) {
            for (int k = 0; k < kPageLines; ++k) {
                QByteArray line = PageLine(data, k);
                if (!line.isEmpty())
                    lines.append(std::move(line));
            }
            m_out.lines = lines.size();
        } else if (last) {
            // Of the last page only lines 2 and 3 are shown, empty or not.
            m_lines.setLine(0, PageLine(data, 2));
            m_lines.setLine(1, PageLine(data, 3));
        } else {
            for (int k = 0; k < kPageLines; ++k) {
                const QByteArray line = PageLine(data, k);
                if (!line.isEmpty()) {
                    AppendSummaryLine(m_lines, line);
                    ++m_out.lines;
                }
            }
        }
        if (last)
            break;
        ++page;
        m_progress.setProgress(int(page));
    }

    if (m_kind == UploadKind::Detail) {
        const QList<QByteArray> rows = DetailRows(lines);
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
    for (int asked = 0;; ++asked) {
        if (!m_bus.Transact(kRegisterCommand, readMode()))
            return false;
        if (asked == kEchoAsks ||
            std::memcmp(m_bus.BlockData.data(), previous.constData(), kDataSize) != 0)
            return true;
        WritePageRequest(m_bus.BlockData.data(), page);
    }
}

void Flow::finish()
{
    m_progress.ShowStatus(false, texts().sDisconnect + kDots);
    if (!m_bus.Disconnect(kRegisterNumber, kDisconnectDone)) {
        errorStop(texts().sDisconnect + kDots + texts().sERROR);
        return;
    }

    const QString dir = m_job.ReportDir.isEmpty() ? ReportDir() : m_job.ReportDir;
    const QString path = dir + m_out.range.ReportFileName;
    try {
        WriteReportText(ReportTextPath(path), m_lines.lines());
    } catch (const FileError &e) {
        // The report stays in the grid; the window and the port are not left
        // hanging (the operator can still save it with "As Save").
        m_out.result = UploadOutcome::SaveFailed;
        m_out.text = e.message();
        m_progress.close();
        m_bus.SetActive(false);
        return;
    }
    m_out.path = path;
    if (m_job.dm)
        m_out.listError =
            m_job.dm->AddReportEntry(path, UploadKindName(m_kind), QDateTime::currentDateTime());
    m_out.result = UploadOutcome::Saved;
    m_progress.close();
    m_bus.SetActive(false);
}

} // namespace

bool CheckRegisterStatus(TVaskIBusComm &bus, ProgressSink &progress)
{
    return checkRegisterStatus(bus, progress, nullptr);
}

QList<QByteArray> DetailRows(const QList<QByteArray> &lines)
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

void AppendSummaryLine(ReportLines &report, const QByteArray &line)
{
    const int r = report.count();
    report.setLine(r - 3, line);
    report.setRowCount(r + 1);
    report.setCurrentRow(r);
    report.setLine(r - 2, QByteArray());
}

UploadOutcome UploadReport(UploadKind kind, const UploadJob &job)
{
    return Flow(kind, job).run();
}

UploadOutcome UploadDetailReport(const UploadJob &job)
{
    return UploadReport(UploadKind::Detail, job);
}
UploadOutcome UploadSummaryReport(const UploadJob &job)
{
    return UploadReport(UploadKind::Summary, job);
}

} // namespace fm
