#include "base/ReadMode.h"

namespace fm {

quint16 DetailReadMode = ' ';
quint16 SummaryReadMode = '0';

void setReadOnlyMode(bool ticked)
{
    DetailReadMode = ticked ? '1' : ' ';
    SummaryReadMode = ticked ? '2' : '0';
}

} // namespace fm
