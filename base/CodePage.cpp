#include "base/CodePage.h"

#include "base/Messages.h"
#include "base/Settings.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace fm {

namespace {
QByteArray g_name = "windows-1253";

#ifdef Q_OS_WIN
// A Qt without ICU (the usual one on Windows) decodes only UTF and Latin-1;
// the system converts its own code pages: "windows-1253" or "cp1253" is 1253.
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
#endif
} // namespace

QString CodePage::reload()
{
    const QByteArray wanted = codePageName();
    if (setName(wanted))
        return QString();
    return QStringLiteral("%1: [Text] CodePage=%2 is not a code page this system can convert; "
                          "%3 is used instead.")
        .arg(QDir::toNativeSeparators(settingsFilePath()),
             quotedPrefix(QString::fromLatin1(wanted)), QString::fromLatin1(g_name));
}

bool CodePage::setName(const QByteArray &name)
{
    // An unknown name falls back to the default rather than losing every text.
    QStringDecoder probe(name.constData());
    bool known = probe.isValid();
#ifdef Q_OS_WIN
    known = known || windowsCodePage(name) != 0;
#endif
    g_name = known ? name : QByteArray("windows-1253");
    return known;
}

QByteArray CodePage::name()
{
    return g_name;
}

CodePage::Decoder::Decoder() : m_decoder(g_name.constData()) {}

QString CodePage::Decoder::operator()(const QByteArray &bytes)
{
    if (!m_decoder.isValid()) {
#ifdef Q_OS_WIN
        if (const UINT page = windowsCodePage(g_name))
            return systemDecode(page, bytes);
#endif
        return QString::fromLatin1(bytes);
    }
    m_decoder.resetState(); // a cut-off character must not run into the next text
    return m_decoder.decode(bytes);
}

CodePage::Encoder::Encoder() : m_encoder(g_name.constData()) {}

QByteArray CodePage::Encoder::operator()(const QString &text)
{
    if (!m_encoder.isValid()) {
#ifdef Q_OS_WIN
        if (const UINT page = windowsCodePage(g_name))
            return systemEncode(page, text);
#endif
        return text.toLatin1();
    }
    m_encoder.resetState();
    return m_encoder.encode(text);
}

QString CodePage::decode(const QByteArray &bytes)
{
    return Decoder()(bytes);
}

QByteArray CodePage::encode(const QString &text)
{
    return Encoder()(text);
}

} // namespace fm
