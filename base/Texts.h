#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace fm {

// Entries of burnWindowTexts, named after their English defaults.
namespace BurnText {
enum : int {
    FileNameColumn,     // "FileName"
    NoDiscSpace,        // "INSUFFICIENT DISC SPACE. ..."
    Burning,            // "Burning CD - Please wait"
    Finalizing,         // "FINALIZING TRACK - PLEASE WAIT"
    DoneNoError,        // "Burning done - No error"
    DoneWithError,      // "Burning done - With error"
    InitError,          // "Error initializing ASPI Layer"
    DeleteRecord,       // "Delete Record?"
    InformationCaption, // "Information"
    FileExists,         // "File exists, replace it or not?"
    Empty,              // "empty"
    TypeColumn,         // "Type"
    NameColumn,         // "Name"
    DateTimeColumn,     // "DateTime"
    NotFound,           // "Not found, not recorded: %s"
    NothingToRecord,    // "Nothing to record: ..."
    MissingCount,       // "%s of %s listed files were not found and not recorded"
    // Why no drive can be used, when the window opens.
    NoOpticalDrive,         // "No optical drive found: ..."
    DriveForGroup,          // "The drive %s is there, but you may not open it: members ..."
    DriveForNoGroup,        // "The drive %s is there, but you may not open it and no group ..."
    DriveInUse,             // "The drive %s is in use by another program ..."
    DriveNotTaken,          // "The drive %s opens, but the drive scan did not take it ..."
    DriveCannotOpen,        // "The drive %s cannot be opened: %s."
    DriveScanSays,          // "Drive scan: %s"
    ImageFolderMissing,     // "The image file drive %s cannot record: the folder %s does not ..."
    ImageFileNotWritable,   // "The image file drive %s cannot record: the file may not be ..."
    ImageFolderNotWritable, // "The image file drive %s cannot record: the folder %s may not ..."
    // The read-back after recording.
    VerifyFileOk,            // "Verify %s ... OK"
    VerifyFileDiffers,       // "Verify %s ... differs (%s)"
    VerifyFileSourceGone,    // "Verify %s ... source gone (%s)"
    VerifyFileUnreadable,    // "Verify %s ... unreadable (%s)"
    VerifySessionUnreadable, // "Verify: the new session cannot be read: %s"
    VerifyCarriedUnreadable, // "Verify %s ... unreadable (carried over: %s)"
    VerifyCarriedDiffers,    // "Verify %s ... differs (carried over: an earlier SHA256SUMS ..."
    VerifyCarriedOk,         // "Verify %s ... OK (carried over)"
    VerifyCarriedAllOk,      // "Verify: %s carried-over file(s) equal to the SHA256SUMS of ..."
    VerifyAllOk,             // "Verify: %s of %s files read back and equal to their sources ..."
    VerifyFailedCount,       // "Verify: %s of %s files failed (%s differ, %s unreadable%s)"
    VerifySourceGoneCount,   // ", %s source gone"
    VerifyDriveUnreadable,   // "Verify: the drive cannot be read again"
    VerifyOff,               // "Verify: off ([Burner] Verify=0), the session was not read back"
    VerifyFailed,            // "Verify failed: %s"
    FailedSessionUnreadable, // "the new session cannot be read: %s"
    FailedDriveUnreadable,   // "the drive cannot be read again"
    FailedDiffers,           // "%s differs from its source"
    FailedSourceGone,        // "%s: its source vanished during the recording (%s)"
    FailedUnreadable,        // "%s cannot be read back (%s)"
    FailedCarriedDiffers,    // "%s differs from its earlier SHA256SUMS entry"
    FailedMore,              // "; and %s more"
    NoWindowsDrive,          // "No optical drive found: Windows shows no CD/DVD writer ..."
    Count
};
} // namespace BurnText

// Entries of findTexts: the register search's results window.
namespace FindText {
enum : int {
    Searching,    // "Searching %s..." (the progress window's status)
    NoneFoundOne, // "no register found on %s port"
    NoneFound,    // "no register found on %s ports"
    FoundOne,     // "register found on %s of %s port"
    Found,        // "register found on %s of %s ports"
    ChoosePort,   // ". Choose the port to use:" (after the summary)
    RegisterAt,   // "register %s at %s bit/s"
    NoModelName,  // "(no model name)"
    NoAnswer,     // "no answer"
    BusyHeldBy,   // "busy (held by %s)"
    Busy,         // "busy: another program has it open"
    NoPermission, // "no permission to open it (%s)"
    CannotOpen,   // "cannot be opened (%s)"
    NotTried,     // "not tried: cancelled"
    Count
};
} // namespace FindText

// Entries of reportWindowTexts: the report window's own messages ([fmfrm] "0", "1", ...).
namespace ReportWindowText {
enum : int {
    NoReportToSave,  // "There is no report on show to save. ..."
    NoReportToPrint, // "There is no report on show to print. ..."
    ListedReport,    // "Listed report: %s %s" (the replace question's last line)
    NoPrinter,       // "No printer is installed. Save the report as a PDF file instead?"
    EmptyHint,       // the empty report pane's line for a new user
    OpenTitle,       // "Open report"
    SaveTitle,       // "Save report as"
    PdfTitle,        // "Save report as PDF"
    MissingFile,     // "The report file is missing: ..."
    BadColumns,      // "Cannot print: the number of columns per page ... is %s."
    PreviewPage,     // "Page": the print preview's page number field
    PreviewZoom,     // "Zoom": its zoom field
    PreviewMore,     // "More tools": its tool bar's overflow button
    Count
};
} // namespace ReportWindowText

// Entries of mainWindowTexts: the main window's and the about box's ([MainForm] "0", ...).
namespace MainWindowText {
enum : int {
    LicenceNotice,   // the about box's licence lines (%s: the program's version)
    FolderNotOpened, // "The report folder %s could not be opened ..."
    Count
};
} // namespace MainWindowText

// Entries of linkTexts: what a job on the line says, in the port-error box and
// in the progress window ([ProgressForm] "0", "1", ...).
namespace LinkText {
enum : int {
    NoPortChosen,    // "No port is chosen (the port list shows "None"). ..."
    DeviceOpens,     // "%s (the device %s opens)"
    NotAllowed,      // "You are not allowed to open %s (%s)."
    NotThere,        // "%s does not exist (%s). Check that the register's cable ..."
    DeviceManager,   // "Device Manager lists this computer's ports ..." (Windows)
    InUse,           // "%s is in use by another program (%s). ..."
    CannotOpen,      // "%s could not be opened: %s."
    GroupUsual,      // "Serial ports usually belong to the group "dialout": ..."
    GroupNoAccess,   // "%s belongs to the group "%s", which may not read and write it: ..."
    GroupAlready,    // "Your user is in its group "%s" already, yet the system refuses: ..."
    GroupAdd,        // "%s belongs to the group "%s": add your user to it (... -aG %s ...) ..."
    HostNotFound,    // "The server name "%s" of %s cannot be found (%s). ..."
    Refused,         // "%s refused the connection (%s). ..."
    NoConnection,    // "%s did not answer the connection (%s). ..."
    NotRfc2217,      // "%s does not work as an RFC 2217 server: %s. ..."
    Connecting,      // "Connecting to %s..."
    NoAnswer,        // "no answer" (a retry's reason)
    BadReply,        // "bad reply"
    Retry,           // "%s, retry %s of %s"
    PageRetry,       // "page %s: %s"
    WaitingForList,  // "Waiting for the report list (another program holds it)..."
    CancelledSaving, // "Cancelled before the report was saved"
    NoLastPage,      // "%s...Error: the register sent %s pages without the last-page mark; ..."
    NameTaken,       // "%s is there already"
    Count
};
} // namespace LinkText

// The program's built-in texts. Every user reads them at each use, so a text
// replaced by a language file applies everywhere from then on.
struct BuiltinTexts
{
    QString connectText;
    QString disconnectText;
    QString errorText;
    QString waitText;
    QString checkRegisterTips;
    QString uploadText;
    QString openErrorText;
    QString messageText;
    QString readOnlyText;
    QString productTitle;
    // The report list's kind column shows these for the stored "Detail" and
    // "Summary"; the file keeps the English words.
    QString detailKindText;
    QString summaryKindText;
    std::array<QString, BurnText::Count> burnWindowTexts;
    std::array<QString, FindText::Count> findTexts;
    std::array<QString, ReportWindowText::Count> reportWindowTexts;
    std::array<QString, MainWindowText::Count> mainWindowTexts;
    std::array<QString, LinkText::Count> linkTexts;
};

// Fills the "%s" placeholders of a built-in text in order.
QString formatText(QString text, const QStringList &args);

BuiltinTexts &texts();

// Back to the defaults (tests; language files are applied over the defaults).
void resetTexts();

} // namespace fm
