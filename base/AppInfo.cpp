/*
 * Turns the FM_VERSION and FM_APP_ID macros and a fixed folder name into QStrings.
 */
#include "base/AppInfo.h"

namespace fm {

QString programVersion()
{
    return QStringLiteral(FM_VERSION);
}

QString applicationId()
{
    return QStringLiteral(FM_APP_ID);
}

QString perUserFolderName()
{
    return QStringLiteral("fmreader");
}

} // namespace fm
