#include "app/UploadCommands.h"

#include "base/Messages.h"
#include "base/Settings.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"

namespace fm {

UploadOutcome runUploadCommand(UploadKind kind, ReportWindow &reportWindow, RangeDialog &dlg,
                               RegisterLink &bus, ProgressSink &progress)
{
    setUploadRetrySettings(bus, kind);

    UploadJob job{bus, progress, *reportWindow.reportLines()};
    job.listStore = reportWindow.listStore();
    job.execute = [&dlg](UploadRange &range) {
        if (!dlg.execute())
            return false;
        range = dlg.range();
        return true;
    };
    job.commName = commNameFor(settings().portIndex);
    job.baudIndex = settings().baudIndex;
    job.windowCaption = reportWindow.windowTitle();

    const UploadOutcome out = uploadReport(kind, job);
    if (out.result == UploadOutcome::SaveFailed)
        Messages::error(out.text);
    return out;
}

} // namespace fm
