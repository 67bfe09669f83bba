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
// name in the settings folder in whatever letter case it is there; as given when absent.
QString configDirFile(const QString &name)
{
    const QString found = findFileNoCase(configDir(), name);
    return found.isEmpty() ? pathIn(configDir(), name) : found;
}
} // namespace

QString lngFilePath()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return configDirFile(base + QStringLiteral(".LNG"));
}

QString langLngPath()
{
    return configDirFile(QStringLiteral("lang.lng"));
}

QString iniText(const IniFile &ini, const QByteArray &section, const QByteArray &key,
                const QString &defaultValue)
{
    const auto v = ini.value(section, key);
    // A window cannot show more; a huge value is not decoded whole.
    return v ? cappedText(CodePage::decode(v->left(4 * (kMaxTextChars + 1))), kMaxTextChars)
             : defaultValue;
}

void applyLngStrings(const IniFile &lng)
{
    BuiltinTexts &t = texts();
    // The LNG file names the connect text "Connect"; the others as they are.
    t.connectText = iniText(lng, "String", "Connect", t.connectText);
    t.disconnectText = iniText(lng, "String", "sDisconnect", t.disconnectText);
    t.openErrorText = iniText(lng, "String", "SErrorOpen", t.openErrorText);
    t.messageText = iniText(lng, "String", "Smessage", t.messageText);
    t.readOnlyText = iniText(lng, "String", "SReadOnly", t.readOnlyText);
    t.uploadText = iniText(lng, "String", "sUpload", t.uploadText);
}

void applyLangLngStrings(const IniFile &lang)
{
    BuiltinTexts &t = texts();
    for (int i = 0; i < int(t.burnWindowTexts.size()); ++i) {
        const QString v = trimControl(iniText(lang, "BurnFrm", QByteArray::number(i), QString()));
        if (!v.isEmpty())
            t.burnWindowTexts[i] = v;
    }
    t.connectText = iniText(lang, "String", "sConnect", t.connectText);
    t.disconnectText = iniText(lang, "String", "sDisconnect", t.disconnectText);
    t.openErrorText = iniText(lang, "String", "SErrorOpen", t.openErrorText);
    t.messageText = iniText(lang, "String", "Smessage", t.messageText);
    t.readOnlyText = iniText(lang, "String", "SReadOnly", t.readOnlyText);
    t.uploadText = iniText(lang, "String", "sUpload", t.uploadText);
    t.waitText = iniText(lang, "String", "sWait", t.waitText);
    t.errorText = iniText(lang, "String", "sERROR", t.errorText);
    t.checkRegisterTips = iniText(lang, "String", "sCheckEcrTips", t.checkRegisterTips);
}

} // namespace fm
