#include "base/CodePage.h"

#include "base/Settings.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace fm {

namespace {
QByteArray g_name = "windows-1253";
}

void CodePage::reload()
{
    setName(codePageName());
}

void CodePage::setName(const QByteArray &name)
{
    // An unknown name falls back to the default rather than losing every text.
    QStringDecoder probe(name.constData());
    g_name = probe.isValid() ? name : QByteArray("windows-1253");
}

QByteArray CodePage::name()
{
    return g_name;
}

CodePage::Decoder::Decoder() : m_decoder(g_name.constData()) {}

QString CodePage::Decoder::operator()(const QByteArray &bytes)
{
    if (!m_decoder.isValid())
        return QString::fromLatin1(bytes);
    m_decoder.resetState(); // a cut-off character must not run into the next text
    return m_decoder.decode(bytes);
}

CodePage::Encoder::Encoder() : m_encoder(g_name.constData()) {}

QByteArray CodePage::Encoder::operator()(const QString &text)
{
    if (!m_encoder.isValid())
        return text.toLatin1();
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
