#pragma once

#include <QtGlobal>

namespace fm {

// The parameter of the Detail and Summary report requests: one character
// code each, with the main window's "ReadOnly Mode" box clear and ticked (an
// upload job's readOnly). With a read-only mode the register reports only
// from a closed fiscal memory.
constexpr quint16 kDetailReadMode = ' ';
constexpr quint16 kDetailReadOnlyMode = '1';
constexpr quint16 kSummaryReadMode = '0';
constexpr quint16 kSummaryReadOnlyMode = '2';

inline bool isReadOnlyMode(quint16 readMode)
{
    return readMode == kDetailReadOnlyMode || readMode == kSummaryReadOnlyMode;
}

} // namespace fm
