#include "base/LanguageTexts.h"

#include "base/CodePage.h"
#include "base/IniFile.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace fm {

namespace {
// Blanks and control characters at both ends, as a Windows Trim() drops them.
QString trimControl(const QString &s)
{
    int b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}
} // namespace

QString findFileNoCase(const QString &dir, const QString &name)
{
    const QString exact = pathIn(dir, name);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return pathIn(dir, e);
    }
    return QString();
}

namespace {
// name in AppDir in whatever letter case it is there; as given when absent.
QString appDirFile(const QString &name)
{
    const QString found = findFileNoCase(AppDir(), name);
    return found.isEmpty() ? pathIn(AppDir(), name) : found;
}
} // namespace

QString lngFilePath()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return appDirFile(base + QStringLiteral(".LNG"));
}

QString langLngPath()
{
    return appDirFile(QStringLiteral("lang.lng"));
}

QString iniText(const IniFile &ini, const QByteArray &section, const QByteArray &key,
                const QString &defaultValue)
{
    const auto v = ini.value(section, key);
    // A window cannot show more; a huge value is not decoded whole.
    return v ? CappedText(CodePage::decode(v->left(4 * (kMaxTextChars + 1))), kMaxTextChars)
             : defaultValue;
}

void applyLngStrings(const IniFile &lng)
{
    BuiltinTexts &t = texts();
    // The LNG file names the connect text "Connect"; the others as they are.
    t.sConnect = iniText(lng, "String", "Connect", t.sConnect);
    t.sDisconnect = iniText(lng, "String", "sDisconnect", t.sDisconnect);
    t.SErrorOpen = iniText(lng, "String", "SErrorOpen", t.SErrorOpen);
    t.Smessage = iniText(lng, "String", "Smessage", t.Smessage);
    t.SReadOnly = iniText(lng, "String", "SReadOnly", t.SReadOnly);
    t.sUpload = iniText(lng, "String", "sUpload", t.sUpload);
}

void applyLangLngStrings(const IniFile &lang)
{
    BuiltinTexts &t = texts();
    for (int i = 0; i < int(t.BurnFrmText.size()); ++i) {
        const QString v = trimControl(iniText(lang, "BurnFrm", QByteArray::number(i), QString()));
        if (!v.isEmpty())
            t.BurnFrmText[i] = v;
    }
    t.sConnect = iniText(lang, "String", "sConnect", t.sConnect);
    t.sDisconnect = iniText(lang, "String", "sDisconnect", t.sDisconnect);
    t.SErrorOpen = iniText(lang, "String", "SErrorOpen", t.SErrorOpen);
    t.Smessage = iniText(lang, "String", "Smessage", t.Smessage);
    t.SReadOnly = iniText(lang, "String", "SReadOnly", t.SReadOnly);
    t.sUpload = iniText(lang, "String", "sUpload", t.sUpload);
    t.sWait = iniText(lang, "String", "sWait", t.sWait);
    t.sERROR = iniText(lang, "String", "sERROR", t.sERROR);
    t.sCheckEcrTips = iniText(lang, "String", "sCheckEcrTips", t.sCheckEcrTips);
}

} // namespace fm
