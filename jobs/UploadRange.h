#pragma once

#include "link/Defs.h"

#include <QString>
#include <cstdint>

namespace fm {

// What the range dialog hands the upload flows, in the dialog's field order.
// All four numbers are kept whatever the range type; the request uses the
// pair that belongs to rangeType.
struct UploadRange
{
    QString reportFileName;        // name_first_last.txt, the texts as typed
    int32_t rangeType = kRangeByZ; // or kRangeByDate
    int32_t zFrom = 0;
    int32_t zTo = 0;
    bool zToEnd = false;
    int32_t dateFrom = 0; // DDMMYY read as one number: "010196" is 10196
    int32_t dateTo = 0;
    bool dateToEnd = false;
    // A report already there under that name (a file, or a list entry in any
    // letter case) may be replaced: the operator said so. Without it the save
    // refuses such a name, also one another program took during the run.
    bool replace = false;
};

// A range edit's text as the request number: its decimal value, 0 when it is
// empty or not made of digits (a pasted "-5" or "1a" is not a number here,
// so nothing negative ever reaches the packed BCD of the request).
int32_t rangeNumber(const QString &text);

// Non-empty and made of the ASCII digits 0-9 only.
bool allDigits(const QString &text);

// name + "_" + from + "_" + to + ".txt", the texts as typed.
QString makeReportFileName(const QString &name, const QString &from, const QString &to);

// Why a report file name cannot be used, or an empty string when it can.
// Refused: anything that would reach outside the report folder (a path
// separator, a drive prefix, "." or ".." as the name) and anything no file
// system can hold (control characters, a name too long; on Windows also
// < > : " | ? *), or that the list's code page cannot hold. The text starts with the name label's
// caption, like the "empty" warning does.
QString reportNameProblem(const QString &labelCaption, const QString &name,
                          const QString &reportFileName);
// Why the report list could not keep an entry for the report file in the
// report folder (its path or caption not in the code page, or longer than its
// field), or an empty string. `prefix` starts the text about the name.
QString listEntryProblem(const QString &prefix, const QString &reportFileName);

} // namespace fm
