#pragma once

#include "jobs/UploadFlow.h"

namespace fm {

class ProgressSink;
class RangeDialog;
class RegisterLink;
class ReportWindow;

// What "Detail Report" (detailButton) and "Summary Report" (summaryButton) of the report
// window run: the link's retry settings of the button, then the
// flow with the range dialog, the report window's grid and list, the port and
// speed of the settings in memory. A report that cannot be saved is reported
// in an error box with the file system's message (and stays on show); a run
// that saves nothing leaves the report window showing what it showed before.
UploadOutcome runUploadCommand(UploadKind kind, ReportWindow &reportWindow, RangeDialog &dlg,
                               RegisterLink &bus, ProgressSink &progress, bool readOnly);

} // namespace fm
