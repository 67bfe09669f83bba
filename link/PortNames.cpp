#include "link/PortDiscovery.h"

namespace fm {

// QSerialPortInfo lists every port these systems have.
QStringList otherSystemPortNames()
{
    return {};
}

} // namespace fm
