#include "link/SystemSerialPort.h"

#ifdef Q_OS_WIN
#include "link/WinSerialPort.h"
#else
#include "link/QtSerialPort.h"
#endif

namespace fm {

SerialPort *newSystemSerialPort(QObject *parent)
{
#ifdef Q_OS_WIN
    return new WinSerialPort(parent);
#else
    return new QtSerialPort(parent);
#endif
}

} // namespace fm
