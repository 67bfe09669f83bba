#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace fm {

// The system's own conversion of a code page that Qt cannot convert (a Qt
// without ICU decodes only UTF and Latin-1, the usual one on Windows). One
// file per system: SystemCodePageWin.cpp, SystemCodePagePosix.cpp.
struct SystemConversion
{
    std::function<QString(const QByteArray &)> decode;
    std::function<QByteArray(const QString &)> encode;
    explicit operator bool() const { return bool(decode); }
};

// The conversion of the code page NAME ("windows-1253", "cp1253",
// "ISO-8859-7"), or an empty one where the system has none for it.
SystemConversion systemConversion(const QByteArray &name);

} // namespace fm
