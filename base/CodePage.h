#pragma once

#include "base/SystemCodePage.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace fm {

// 8-bit texts stay bytes everywhere; they are decoded only for display and
// encoded only when typed text becomes bytes (report names, list captions).
class CodePage
{
public:
    // The code page named in the settings, read once per call of reload().
    // A name this system does not know falls back to windows-1253: the text
    // that says so (the settings file, the name, what is used instead), to be
    // shown once; empty when the name is known.
    static QString reload();
    // False (and windows-1253 set) when the name is not a known code page.
    static bool setName(const QByteArray &name);
    static QByteArray name();

    static QString decode(const QByteArray &bytes);
    static QByteArray encode(const QString &text);

    // For many texts in a row (a list file, a printout): the code page is
    // looked up once, and every text is still converted on its own.
    class Decoder
    {
    public:
        Decoder();
        QString operator()(const QByteArray &bytes);

    private:
        QStringDecoder m_decoder;
        SystemConversion m_system; // where Qt has no decoder for the page
    };
    class Encoder
    {
    public:
        Encoder();
        QByteArray operator()(const QString &text);

    private:
        QStringEncoder m_encoder;
        SystemConversion m_system;
    };
};

} // namespace fm
