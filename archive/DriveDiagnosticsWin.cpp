// The optical drives as Windows shows them to the drive library: none (it
// has no driver for Windows' drives), so the scan's messages, which name
// Linux's device files, are not passed on.
#include "archive/DriveDiagnostics.h"

#include "base/Texts.h"

namespace fm {

QList<OpticalDevice> probeOpticalDevices(const QString &)
{
    return {};
}

QStringList explainNoDrive(const QList<OpticalDevice> &, const QStringList &)
{
    return {texts().burnWindowTexts[BurnText::NoWindowsDrive]};
}

} // namespace fm
