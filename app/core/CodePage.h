#pragma once

#include <QByteArray>
#include <QString>

namespace fm {

// 8-bit texts stay bytes everywhere; they are decoded only for display and
// encoded only when typed text becomes bytes (report names, list captions).
class CodePage
{
public:
    // The code page named in the settings, read once per call of reload().
    static void reload();
    static void setName(const QByteArray &name);
    static QByteArray name();

    static QString decode(const QByteArray &bytes);
    static QByteArray encode(const QString &text);
};

} // namespace fm
