#pragma once

#include "jobs/UploadFlow.h"

namespace fm {

class ProgressSink;
class TUploadReportDlg;
class TVaskIBusComm;
class Tfmfrm;

// What "Detail Report" (btn1) and "Summary Report" (Button1) of the report
// window run: the link's retry settings of the button, then the
// flow with the range dialog, the report window's grid and list, the port and
// speed of the settings in memory. A report that cannot be saved is reported
// in an error box with the file system's message.
UploadOutcome RunUploadCommand(UploadKind kind, Tfmfrm &fmfrm, TUploadReportDlg &dlg,
                               TVaskIBusComm &bus, ProgressSink &progress);

} // namespace fm
