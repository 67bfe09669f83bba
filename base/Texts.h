#pragma once

#include <QString>
#include <array>

namespace fm {

// The program's built-in texts. Every user reads them at each use, so a text
// replaced by a language file applies everywhere from then on.
struct BuiltinTexts
{
    QString sConnect;
    QString sDisconnect;
    QString sERROR;
    QString sWait;
    QString sCheckEcrTips;
    QString sUpload;
    QString SErrorOpen;
    QString Smessage;
    QString SReadOnly;
    QString ProductTitle;
    std::array<QString, 14> BurnFrmText;
};

BuiltinTexts &texts();

// Back to the defaults (tests; language files are applied over the defaults).
void resetTexts();

// The named text (case-insensitive key such as "sConnect"), or nullptr when the
// name is not one of the built-in texts. BurnFrmText entries are not named.
QString *textByName(const QString &name);

} // namespace fm
