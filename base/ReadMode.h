#pragma once

#include <QtGlobal>

namespace fm {

// The parameter of the Detail and Summary report requests: one character
// code each, chosen by the main window's "ReadOnly Mode" box and read by the
// upload flows at every request. Not saved; clear at every start.
extern quint16 DetailReadMode;
extern quint16 SummaryReadMode;

// Their values with the box clear and ticked. With a read-only mode the
// register reports only from a closed fiscal memory.
constexpr quint16 kDetailReadMode = ' ';
constexpr quint16 kDetailReadOnlyMode = '1';
constexpr quint16 kSummaryReadMode = '0';
constexpr quint16 kSummaryReadOnlyMode = '2';

inline bool isReadOnlyMode(quint16 readMode)
{
    return readMode == kDetailReadOnlyMode || readMode == kSummaryReadOnlyMode;
}

void setReadOnlyMode(bool ticked);

} // namespace fm
