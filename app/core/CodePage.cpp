/*
 * Converts between 8-bit texts and QString through one shared code page name, which setName()
 * checks and replaces and each conversion looks up again.
 */
#include "CodePage.h"

#include "Settings.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace fm {

namespace {
QByteArray g_name = "windows-1253";
}

void CodePage::reload() { setName(codePageName()); }

void CodePage::setName(const QByteArray &name)
{
    // An unknown name falls back to the default rather than losing every text.
    QStringDecoder probe(name.constData());
    g_name = probe.isValid() ? name : QByteArray("windows-1253");
}

QByteArray CodePage::name() { return g_name; }

QString CodePage::decode(const QByteArray &bytes)
{
    QStringDecoder d(g_name.constData());
    // Latin-1 serves where Qt lacks even the default code page, so text still comes out.
    if (!d.isValid())
        return QString::fromLatin1(bytes);
    return d.decode(bytes);
}

QByteArray CodePage::encode(const QString &text)
{
    QStringEncoder e(g_name.constData());
    if (!e.isValid())
        return text.toLatin1();
    return e.encode(text);
}

} // namespace fm
