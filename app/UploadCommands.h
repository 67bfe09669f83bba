#pragma once

#include "jobs/UploadFlow.h"

namespace fm {

class ProgressSink;
class TUploadReportDlg;
class TVaskIBusComm;
class Tfmfrm;

// Wires "Detail Report" (btn1) and "Summary Report" (Button1) of the report
// window to the upload flows. Call once at start-up, after the report window,
// the range dialog and the progress window exist:
//
//     fm::InstallUploadCommands(*fmfrm, *uploadReportDlg, *mainForm->BusComm, *progressForm);
//
// The progress window must disable the main window while it is shown and
// abort BusComm on Cancel; the dialog and the window outlive every click.
void InstallUploadCommands(Tfmfrm &fmfrm, TUploadReportDlg &dlg, TVaskIBusComm &bus,
                           ProgressSink &progress);

// What each button runs: the link's retry settings of the button, then the
// flow with the range dialog, the report window's grid and list, the port and
// speed of the settings in memory. A report that cannot be saved is reported
// in an error box with the file system's message.
UploadOutcome RunUploadCommand(UploadKind kind, Tfmfrm &fmfrm, TUploadReportDlg &dlg,
                               TVaskIBusComm &bus, ProgressSink &progress);

} // namespace fm
