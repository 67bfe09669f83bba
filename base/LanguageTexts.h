#pragma once

#include <QString>

namespace fm {

class IniFile;

// The built-in texts that the two language files replace. The windows' own
// captions and hints are relabelled on the widget side; these are the parts
// without widgets, so the rules for the texts hold wherever they are read.

// The LNG file: the program file's name with its extension replaced by ".LNG",
// and "lang.lng", both looked up in configDir(). On a case-sensitive file system a
// name that differs only in letter case is found as well.
QString lngFilePath();
QString langLngPath();
// The existing file in dir whose name matches name without regard to case
// (the exact name first); empty when there is none.
QString findFileNoCase(const QString &dir, const QString &name);

// The two files differ in what they may replace: the LNG file six texts of
// [String], its connect text under "Connect"; "lang.lng" all nine, the
// connect text under "sConnect", the burn window's texts [BurnFrm] "0",
// "1", ..., the register search's [FindResultDlg] "0", "1", ..., the report
// window's [fmfrm] "0", ... and the main window's [MainForm] "0", ... (blank
// values ignored). A missing key leaves the text; an empty
// value empties it.
enum class LanguageFile { Lng, LangLng };
void applyBuiltinTexts(const IniFile &file, LanguageFile kind);

// A value as text: language files are 8-bit text in the program's code page.
QString iniText(const IniFile &ini, const QByteArray &section, const QByteArray &key,
                const QString &defaultValue);

} // namespace fm
