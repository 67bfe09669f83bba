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

void applyBuiltinTexts(const IniFile &file, LanguageFile kind)
{
    BuiltinTexts &t = texts();
    if (kind == LanguageFile::LangLng) {
        const auto numbered = [&file](const char *section, auto &entries) {
            for (int i = 0; i < int(entries.size()); ++i) {
                const QString v =
                    trimControl(iniText(file, section, QByteArray::number(i), QString()));
                if (!v.isEmpty())
                    entries[i] = v;
            }
        };
        numbered("BurnFrm", t.burnWindowTexts);
        // The register search's lines and its results window's.
        numbered("FindResultDlg", t.findTexts);
        // The report window's and the main window's messages.
        numbered("fmfrm", t.reportWindowTexts);
        numbered("MainForm", t.mainWindowTexts);
        // What a job on the line says, in the progress window or the port-error box.
        numbered("ProgressForm", t.linkTexts);
    }
    // [String] keys by file; none: that file leaves the text alone.
    struct Key
    {
        QString BuiltinTexts::*text;
        const char *lng;
        const char *langLng;
    };
    static const Key keys[] = {
        {&BuiltinTexts::connectText, "Connect", "sConnect"},
        {&BuiltinTexts::disconnectText, "sDisconnect", "sDisconnect"},
        {&BuiltinTexts::openErrorText, "SErrorOpen", "SErrorOpen"},
        {&BuiltinTexts::messageText, "Smessage", "Smessage"},
        {&BuiltinTexts::readOnlyText, "SReadOnly", "SReadOnly"},
        {&BuiltinTexts::uploadText, "sUpload", "sUpload"},
        {&BuiltinTexts::waitText, nullptr, "sWait"},
        {&BuiltinTexts::errorText, nullptr, "sERROR"},
        {&BuiltinTexts::checkRegisterTips, nullptr, "sCheckEcrTips"},
        {&BuiltinTexts::detailKindText, nullptr, "sDetail"},
        {&BuiltinTexts::summaryKindText, nullptr, "sSummary"},
    };
    for (const Key &k : keys) {
        const char *key = kind == LanguageFile::Lng ? k.lng : k.langLng;
        if (key)
            t.*k.text = iniText(file, "String", key, t.*k.text);
    }
}

} // namespace fm
