#include "app/UploadCommands.h"

#include "base/Messages.h"
#include "base/Settings.h"
#include "link/VaskIBus.h"
#include "reports/Fmfrm.h"
#include "reports/UploadReportDlg.h"

namespace fm {

UploadOutcome RunUploadCommand(UploadKind kind, Tfmfrm &fmfrm, TUploadReportDlg &dlg,
                               TVaskIBusComm &bus, ProgressSink &progress)
{
    SetUploadRetrySettings(bus, kind);

    UploadJob job{bus, progress, *fmfrm.reportLines()};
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

} // namespace fm
