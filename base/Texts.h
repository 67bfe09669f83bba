#pragma once

#include <QString>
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
    Count
};
} // namespace BurnText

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
    std::array<QString, BurnText::Count> burnWindowTexts;
};

BuiltinTexts &texts();

// Back to the defaults (tests; language files are applied over the defaults).
void resetTexts();

} // namespace fm
