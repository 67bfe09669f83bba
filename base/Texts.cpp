/*
 * Keeps one process-wide table of built-in texts, filled with its defaults during static
 * initialisation, before main runs. Readers and writers share that table through the reference
 * texts() hands out, so a changed entry shows at the next read, while a string copied earlier
 * keeps its old wording. The arrays are positional: their order here has to match the enums in
 * Texts.h, which callers use as indices. A text with "%s" in it goes through formatText, which
 * works on a copy and leaves the table as it was. Nothing here locks the table, so changing it
 * while another thread reads it needs outside care.
 */
#include "base/Texts.h"

namespace fm {

namespace {
// Builds a complete table by value. Start-up and resetTexts() both take their texts from here, so
// a default changed in this one place holds for both.
BuiltinTexts defaults()
{
    // A field that gets no value below stays an empty QString. The same goes for the tail of an
    // array with fewer texts than its Count: that compiles, while one text too many does not.
    BuiltinTexts t;
    t.connectText = QStringLiteral("Connect");
    t.disconnectText = QStringLiteral("Disconnect");
    t.errorText = QStringLiteral("Error");
    t.waitText = QStringLiteral("Waiting");
    t.checkRegisterTips = QStringLiteral("Check ecr status");
    t.uploadText = QStringLiteral("Upload:");
    t.openErrorText = QStringLiteral("Error opening");
    t.messageText = QStringLiteral("please select other ports.");
    t.readOnlyText = QStringLiteral("PAMI?? FISKALNA NIE ZAMKNI?TA.");
    t.productTitle = QStringLiteral("TARVO PLUS FM");
    t.detailKindText = QStringLiteral("Detail");
    t.summaryKindText = QStringLiteral("Summary");
    // The position is the BurnText value: "FileName" is 0, "Type" is 11. Two swapped lines still
    // compile and show the wrong message, so add a text at the same place in both lists. The
    // number and order of the "%s" are part of the contract with the callers too. In the text
    // counting failed files the last "%s" follows "unreadable" without a space, which suits a part
    // that brings its own comma, as ", %s source gone" does.
    t.burnWindowTexts = {
        QStringLiteral("FileName"),
        QStringLiteral("INSUFFICIENT DISC SPACE. REQUIRED %s KB,AVAILABLE %s KB"),
        QStringLiteral("Burning CD - Please wait"),
        QStringLiteral("FINALIZING TRACK - PLEASE WAIT"),
        QStringLiteral("Burning done - No error"),
        QStringLiteral("Burning done - With error"),
        QStringLiteral("Error initializing ASPI Layer"),
        QStringLiteral("Delete Record?"),
        QStringLiteral("Information"),
        QStringLiteral("File exists, replace it or not?"),
        QStringLiteral("empty"),
        QStringLiteral("Type"),
        QStringLiteral("Name"),
        QStringLiteral("DateTime"),
        QStringLiteral("Not found, not recorded: %s"),
        QStringLiteral("Nothing to record: the list holds no file that can be found."),
        QStringLiteral("%s of %s listed files were not found and not recorded"),
        QStringLiteral("No optical drive found: this computer shows no CD/DVD drive (no "
                       "/dev/sr* device). Connect one, or record into an image file "
                       "named as Drive1= in the [Burner] section of SYSTEM.CFG."),
        QStringLiteral("The drive %s is there, but you may not open it: members of the group "
                       "\"%s\" may. Ask an administrator to add you to it (usermod -aG %s %s), "
                       "then log in again."),
        QStringLiteral("The drive %s is there, but you may not open it and no group is allowed "
                       "to (owner group \"%s\"). Ask an administrator to give the group \"%s\" "
                       "read-write access to %s."),
        QStringLiteral("The drive %s is in use by another program (a mounted disc, a file "
                       "manager or another burning program). Unmount the disc or close that "
                       "program, then open this window again."),
        QStringLiteral("The drive %s opens, but the drive scan did not take it (see the drive "
                       "library's message below). Open this window again once the drive is "
                       "ready."),
        QStringLiteral("The drive %s cannot be opened: %s."),
        QStringLiteral("Drive scan: %s"),
        QStringLiteral("The image file drive %s cannot record: the folder %s does not exist. "
                       "Create it, or correct Drive= in [Burner] of SYSTEM.CFG."),
        QStringLiteral("The image file drive %s cannot record: the file may not be written (%s)."),
        QStringLiteral("The image file drive %s cannot record: the folder %s may not be written "
                       "(%s)."),
        QStringLiteral("Verify %s ... OK"),
        QStringLiteral("Verify %s ... differs (%s)"),
        QStringLiteral("Verify %s ... source gone (%s)"),
        QStringLiteral("Verify %s ... unreadable (%s)"),
        QStringLiteral("Verify: the new session cannot be read: %s"),
        QStringLiteral("Verify %s ... unreadable (carried over: %s)"),
        QStringLiteral("Verify %s ... differs (carried over: an earlier SHA256SUMS lists %s..., "
                       "the disc holds %s...)"),
        QStringLiteral("Verify %s ... OK (carried over)"),
        QStringLiteral("Verify: %s carried-over file(s) equal to the SHA256SUMS of earlier "
                       "sessions"),
        QStringLiteral("Verify: %s of %s files read back and equal to their sources (%s bytes)"),
        QStringLiteral("Verify: %s of %s files failed (%s differ, %s unreadable%s)"),
        QStringLiteral(", %s source gone"),
        QStringLiteral("Verify: the drive cannot be read again"),
        QStringLiteral("Verify: off ([Burner] Verify=0), the session was not read back"),
        QStringLiteral("Verify failed: %s"),
        QStringLiteral("the new session cannot be read: %s"),
        QStringLiteral("the drive cannot be read again"),
        QStringLiteral("%s differs from its source"),
        QStringLiteral("%s: its source vanished during the recording (%s)"),
        QStringLiteral("%s cannot be read back (%s)"),
        QStringLiteral("%s differs from its earlier SHA256SUMS entry"),
        QStringLiteral("; and %s more"),
        QStringLiteral("No optical drive found: Windows shows no CD/DVD writer. Connect one, or "
                       "record into an image file named as Drive1= in the [Burner] section of "
                       "SYSTEM.CFG."),
    };
    // Indexed by FindText. Singular and plural are separate entries because formatText only
    // inserts arguments and cannot bend a word. The text asking for a choice starts with a full
    // stop so that it can follow a summary directly: "register found on 1 of 4 ports" becomes
    // "register found on 1 of 4 ports. Choose the port to use:".
    t.findTexts = {
        QStringLiteral("Searching %s..."),
        QStringLiteral("no register found on %s port"),
        QStringLiteral("no register found on %s ports"),
        QStringLiteral("register found on %s of %s port"),
        QStringLiteral("register found on %s of %s ports"),
        QStringLiteral(". Choose the port to use:"),
        QStringLiteral("register %s at %s bit/s"),
        QStringLiteral("(no model name)"),
        QStringLiteral("no answer"),
        QStringLiteral("busy (held by %s)"),
        QStringLiteral("busy: another program has it open"),
        QStringLiteral("no permission to open it (%s)"),
        QStringLiteral("cannot be opened (%s)"),
        QStringLiteral("not tried: cancelled"),
    };
    // Indexed by ReportWindowText. Line breaks belong to the text itself, as around the path of
    // the missing report file, so a replacement has to bring its own.
    t.reportWindowTexts = {
        QStringLiteral("There is no report on show to save. Open one, or read one from the "
                       "register (Detail Report, Summary Report)."),
        QStringLiteral("There is no report on show to print. Open one, or read one from the "
                       "register (Detail Report, Summary Report)."),
        QStringLiteral("Listed report: %s %s"),
        QStringLiteral("No printer is installed. Save the report as a PDF file instead?"),
        QStringLiteral("No report on show. To read one, set the port under Communication "
                       "settings (the first tool button), then press Detail Report or "
                       "Summary Report."),
        QStringLiteral("Open report"),
        QStringLiteral("Save report as"),
        QStringLiteral("Save report as PDF"),
        QStringLiteral("The report file is missing:\n%s\n\nIt was moved or deleted outside the "
                       "program. Delete removes the entry from the list."),
        QStringLiteral("Cannot print: the number of columns per page ([Print] Pages in "
                       "SYSTEM.CFG) is %s."),
        QStringLiteral("Page"),
        QStringLiteral("Zoom"),
        QStringLiteral("More tools"),
    };
    t.mainWindowTexts = {
        QStringLiteral("fmreader %s. This program is free software under the GNU General "
                       "Public License, version 3 or later; it comes with ABSOLUTELY NO "
                       "WARRANTY. See the file COPYING."),
        QStringLiteral("The report folder could not be opened in the file manager:\n%s"),
    };
    // Indexed by LinkText. Each "%s" uses up one argument, so a name that a text shows twice must
    // be passed twice: the text for a port that does not exist takes the port, the reason and the
    // port again. "$USER" reaches the reader unchanged, since only "%s" is replaced.
    t.linkTexts = {
        QStringLiteral("No port is chosen (the port list shows \"None\"). Choose the "
                       "register's port in the communication settings (the first tool "
                       "button)."),
        QStringLiteral("%s (the device %s opens)"),
        QStringLiteral("You are not allowed to open %s (%s)."),
        QStringLiteral("%s does not exist (%s). Check that the register's cable or USB adapter "
                       "is plugged in, or point %s at another device in the communication "
                       "settings."),
        QStringLiteral("Device Manager lists this computer's ports under \"Ports (COM & "
                       "LPT)\"."),
        QStringLiteral("%s is in use by another program (%s). Close that program and try "
                       "again."),
        QStringLiteral("%s could not be opened: %s."),
        QStringLiteral("Serial ports usually belong to the group \"dialout\": add your user "
                       "to it (sudo usermod -aG dialout $USER) and log in again."),
        QStringLiteral("%s belongs to the group \"%s\", which may not read and write it: ask "
                       "the system's administrator for access."),
        QStringLiteral("Your user is in its group \"%s\" already, yet the system refuses: ask "
                       "the system's administrator."),
        QStringLiteral("%s belongs to the group \"%s\": add your user to it (sudo usermod "
                       "-aG %s $USER) and log in again."),
        QStringLiteral("The server name \"%s\" of %s cannot be found (%s). Check its "
                       "spelling, or give the server's address."),
        QStringLiteral("%s refused the connection (%s). Check that the serial device server "
                       "runs and that %s is its port for the register."),
        QStringLiteral("%s did not answer the connection (%s). Check that the server is on "
                       "and can be reached from this computer (cable, VPN, firewall)."),
        QStringLiteral("%s does not work as an RFC 2217 server: %s. A port that passes the "
                       "bytes as they are is named tcp://%s."),
        QStringLiteral("Connecting to %s..."),
        QStringLiteral("no answer"),
        QStringLiteral("bad reply"),
        QStringLiteral("%s, retry %s of %s"),
        QStringLiteral("page %s: %s"),
        QStringLiteral("Waiting for the report list (another program holds it)..."),
        QStringLiteral("Cancelled before the report was saved"),
        QStringLiteral("%s...Error: the register sent %s pages without the last-page mark; "
                       "the read was stopped"),
        QStringLiteral("%s is there already"),
    };
    return t;
}

// Built when this file's globals are initialised. The order against globals of other source files
// is not fixed, so their constructors must not count on the table being filled.
BuiltinTexts g_texts = defaults();
} // namespace

// Takes the text by value and edits that copy, so a table entry can be passed directly. Arguments
// and placeholders need not match in number: placeholders left over stay visible as "%s", and
// surplus arguments are dropped.
QString formatText(QString text, const QStringList &args)
{
    // Where the next search starts: just behind the last inserted argument, or at the beginning
    // for the first one.
    int from = 0;
    for (const QString &arg : args) {
        const int at = text.indexOf(QLatin1String("%s"), from);
        // No placeholder is left, so the remaining arguments have nowhere to go. "Verify failed:
        // %s" with two arguments shows the first only.
        if (at < 0)
            break;
        // The 2 is the length of "%s". An empty argument simply removes the placeholder.
        text.replace(at, 2, arg);
        // Skips what was just inserted, so that a "%s" inside an argument, such as a file name, is
        // not taken for a placeholder. "%s of %s" with "5%s" and "9": the first goes in at 0 and
        // the search resumes at 3, finds the placeholder at 7 and gives "5%s of 9". Searching from
        // 0 again would give "59 of %s".
        from = at + arg.size();
    }
    return text;
}

// Hands out the live table, not a copy. The reference stays valid for as long as the program runs,
// also across resetTexts(), which assigns into the same object; assigning the result to a plain
// BuiltinTexts takes a snapshot that later changes do not reach.
BuiltinTexts &texts()
{
    return g_texts;
}

void resetTexts()
{
    // Replaces every entry at once, including those a language file has set, so a reset has to
    // come before a language file is applied, not after it.
    g_texts = defaults();
}

} // namespace fm
