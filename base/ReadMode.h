#pragma once

#include <QtGlobal>

namespace fm {

// The parameter of the Detail and Summary report requests: one character
// code each, chosen by the main window's "ReadOnly Mode" box and read by the
// upload flows at every request. Not saved; clear at every start.
extern quint16 DetailReadMode;  // " " (32), ticked: "1" (49)
extern quint16 SummaryReadMode; // "0" (48), ticked: "2" (50)

void setReadOnlyMode(bool ticked);

} // namespace fm
