#include "base/SystemCodePage.h"

namespace fm {

// Qt's own conversions (with ICU) are all there is.
SystemConversion systemConversion(const QByteArray &)
{
    return {};
}

} // namespace fm
