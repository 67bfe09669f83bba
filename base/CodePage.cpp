/*
 * Converts between 8-bit text and QString in one process-wide code page, trying Qt's converter
 * first, then the system's, then Latin-1. reload() takes the page name from the settings and
 * setName() stores it. A Decoder or Encoder reads that name once, at construction, so one built
 * earlier keeps its old page.
 */
#include "base/CodePage.h"

#include "base/Messages.h"
#include "base/Settings.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>

namespace fm {

namespace {
QByteArray g_name = "windows-1253";
} // namespace

QString CodePage::reload()
{
    const QByteArray wanted = codePageName();
    if (setName(wanted))
        return QString();
    // setName() has already stored the fallback, so g_name here is the page really in use.
    return QStringLiteral("%1: [Text] CodePage=%2 is not a code page this system can convert; "
                          "%3 is used instead.")
        .arg(QDir::toNativeSeparators(settingsFilePath()),
             quotedPrefix(QString::fromLatin1(wanted)), QString::fromLatin1(g_name));
}

bool CodePage::setName(const QByteArray &name)
{
    // An unknown name falls back to the default rather than losing every text.
    QStringDecoder probe(name.constData());
    const bool known = probe.isValid() || bool(systemConversion(name));
    // A failed call also replaces the name set before it.
    g_name = known ? name : QByteArray("windows-1253");
    return known;
}

QByteArray CodePage::name()
{
    return g_name;
}

// m_decoder is initialised first because m_system depends on it: the system conversion is looked
// up only when Qt has no decoder.
CodePage::Decoder::Decoder()
    : m_decoder(g_name.constData()),
      m_system(m_decoder.isValid() ? SystemConversion() : systemConversion(g_name))
{
}

QString CodePage::Decoder::operator()(const QByteArray &bytes)
{
    if (!m_decoder.isValid()) {
        if (m_system)
            return m_system.decode(bytes);
        return QString::fromLatin1(bytes);
    }
    m_decoder.resetState(); // a cut-off character must not run into the next text
    return m_decoder.decode(bytes);
}

CodePage::Encoder::Encoder()
    : m_encoder(g_name.constData()),
      m_system(m_encoder.isValid() ? SystemConversion() : systemConversion(g_name))
{
}

QByteArray CodePage::Encoder::operator()(const QString &text)
{
    if (!m_encoder.isValid()) {
        if (m_system)
            return m_system.encode(text);
        // Characters above U+00FF are lost here.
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
