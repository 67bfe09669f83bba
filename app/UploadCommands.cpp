#include "app/UploadCommands.h"

#include "base/Messages.h"
#include "base/Settings.h"
#include "jobs/ReportGridTarget.h"
#include "link/VaskIBus.h"
#include "reports/Fmfrm.h"
#include "reports/UploadReportDlg.h"

namespace fm {

UploadOutcome RunUploadCommand(UploadKind kind, Tfmfrm &fmfrm, TUploadReportDlg &dlg,
                               TVaskIBusComm &bus, ProgressSink &progress)
{
    SetUploadRetrySettings(bus, kind);

    ReportLinesGrid grid(*fmfrm.reportLines());
    grid.onCurrentRow = [&fmfrm](int row) { fmfrm.SetReportGridRow(row); };
    grid.onSave = [&fmfrm](const QString &path) { fmfrm.SaveReportText(path); };

    UploadJob job{bus, progress, grid};
    job.dm = fmfrm.dm();
    job.Execute = [&dlg](UploadRange &range) {
        if (!dlg.Execute())
            return false;
        range = dlg.range();
        return true;
    };
    job.CommName = commNameFor(settings().PortIndex);
    job.BaudIndex = settings().BaudIndex;
    job.WindowCaption = fmfrm.windowTitle();

    const UploadOutcome out = UploadReport(kind, job);
    if (out.result == UploadOutcome::SaveFailed)
        Messages::error(out.text);
    return out;
}

void InstallUploadCommands(Tfmfrm &fmfrm, TUploadReportDlg &dlg, TVaskIBusComm &bus,
                           ProgressSink &progress)
{
    fmfrm.DetailReportHook = [&fmfrm, &dlg, &bus, &progress] {
        RunUploadCommand(UploadKind::Detail, fmfrm, dlg, bus, progress);
    };
    fmfrm.SummaryReportHook = [&fmfrm, &dlg, &bus, &progress] {
        RunUploadCommand(UploadKind::Summary, fmfrm, dlg, bus, progress);
    };
}

} // namespace fm
