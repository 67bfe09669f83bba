/*
 * Switches the Detail and Summary request codes together, so one tick box governs both reports.
 */
#include "base/ReadMode.h"

namespace fm {

quint16 DetailReadMode = kDetailReadMode;
quint16 SummaryReadMode = kSummaryReadMode;

void setReadOnlyMode(bool ticked)
{
    DetailReadMode = ticked ? kDetailReadOnlyMode : kDetailReadMode;
    SummaryReadMode = ticked ? kSummaryReadOnlyMode : kSummaryReadMode;
}

} // namespace fm
