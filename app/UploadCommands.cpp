#include "app/UploadCommands.h"

#include "base/Messages.h"
#include "base/Settings.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"

#include <QTableView>

namespace fm {

UploadOutcome runUploadCommand(UploadKind kind, ReportWindow &reportWindow, RangeDialog &dlg,
                               RegisterLink &bus, ProgressSink &progress, bool readOnly)
{
    setUploadRetrySettings(bus, kind);

    UploadJob job{bus, progress, *reportWindow.reportLines()};
    job.listStore = reportWindow.listStore();
    dlg.setReportList(job.listStore ? job.listStore->reportList : nullptr);
    job.execute = [&dlg](UploadRange &range) {
        if (!dlg.execute())
            return false;
        range = dlg.range();
        return true;
    };
    job.commName = commNameFor(settings().portIndex);
    job.baudIndex = settings().baudIndex;
    job.windowCaption = reportWindow.windowTitle();
    job.readOnly = readOnly;

    // A run that saves nothing puts back the report it found on show, the one
    // the list still highlights, rather than blank or half-received rows.
    // A report that came but could not be saved stays: it is the only copy.
    const QList<QByteArray> shownBefore = reportWindow.reportLines()->lines();
    const UploadOutcome out = uploadReport(kind, job);
    if (out.result == UploadOutcome::SaveFailed && out.taken)
        Messages::error(out.text + QStringLiteral(" (saved by another program during this run): "
                                                  "the report was not saved. It stays in the "
                                                  "window; As Save keeps it under another name."));
    else if (out.result == UploadOutcome::SaveFailed)
        Messages::error(out.text);
    else if (out.result != UploadOutcome::Saved)
        reportWindow.reportLines()->setLines(shownBefore);
    if (out.result == UploadOutcome::Saved || out.result == UploadOutcome::SaveFailed) {
        reportWindow.setShownReport(uploadKindName(kind), out.path);
        // The operator goes on with what was read, not with the button the
        // focus fell back to while the main window was disabled.
        reportWindow.reportView->setFocus(Qt::OtherFocusReason);
    }
    return out;
}

} // namespace fm
