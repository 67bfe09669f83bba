#include "base/SystemCodePage.h"

#include <qt_windows.h>

namespace fm {

namespace {
// "windows-1253" or "cp1253" is the system's page 1253; 0 when it has none.
UINT windowsCodePage(const QByteArray &name)
{
    QByteArray digits = name.toLower();
    // ISO 8859-N is the system's page 28590 + N ("ISO-8859-7" is 28597).
    UINT base = 0;
    for (const char *prefix : {"iso-8859-", "iso8859-", "iso_8859-"}) {
        if (digits.startsWith(prefix)) {
            digits = digits.mid(qstrlen(prefix));
            base = 28590;
        }
    }
    for (const char *prefix : {"windows-", "cp"}) {
        if (base == 0 && digits.startsWith(prefix))
            digits = digits.mid(qstrlen(prefix));
    }
    bool ok = false;
    const UINT number = digits.toUInt(&ok);
    if (!ok || (base != 0 && (number < 1 || number > 16)))
        return 0;
    const UINT page = base + number;
    return IsValidCodePage(page) ? page : 0;
}

QString systemDecode(UINT page, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    const int n = MultiByteToWideChar(page, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString text(n, Qt::Uninitialized);
    MultiByteToWideChar(page, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), n);
    return text;
}

QByteArray systemEncode(UINT page, const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    // What the page lacks becomes 0x1A, as on Linux, never a look-alike
    // ("best fit": é as e) nor '?': files must not depend on the system.
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    CPINFO info;
    const bool singleByte = GetCPInfo(page, &info) && info.MaxCharSize == 1;
    const DWORD flags = singleByte ? WC_NO_BEST_FIT_CHARS : 0;
    const char substitute[] = "\x1A";
    const char *defaultChar = singleByte ? substitute : nullptr;
    const int n =
        WideCharToMultiByte(page, flags, wide, int(text.size()), nullptr, 0, defaultChar, nullptr);
    QByteArray bytes(n, Qt::Uninitialized);
    WideCharToMultiByte(page, flags, wide, int(text.size()), bytes.data(), n, defaultChar, nullptr);
    return bytes;
}
} // namespace

SystemConversion systemConversion(const QByteArray &name)
{
    const UINT page = windowsCodePage(name);
    if (page == 0)
        return {};
    return {[page](const QByteArray &bytes) { return systemDecode(page, bytes); },
            [page](const QString &text) { return systemEncode(page, text); }};
}

} // namespace fm
