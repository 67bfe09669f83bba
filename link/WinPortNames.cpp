#include "link/PortDiscovery.h"

#include <QRegularExpression>

#include <windows.h>

#include <vector>

namespace fm {

// Every "COMn" DOS device: the ports the device list shows without a
// description (virtual pairs, some adapters, Wine's) are among them too.
QStringList otherSystemPortNames()
{
    static const QRegularExpression com(QStringLiteral("^COM\\d+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<wchar_t> buffer(64 * 1024);
    DWORD length = 0;
    while ((length = QueryDosDeviceW(nullptr, buffer.data(), DWORD(buffer.size()))) == 0 &&
           GetLastError() == ERROR_INSUFFICIENT_BUFFER && buffer.size() < 16 * 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    QStringList names;
    // Names separated by NULs, the list ended by two.
    for (const wchar_t *at = buffer.data(); length > 0 && *at; at += wcslen(at) + 1) {
        const QString name = QString::fromWCharArray(at);
        if (com.match(name).hasMatch())
            names << name.toUpper();
    }
    return names;
}

} // namespace fm
