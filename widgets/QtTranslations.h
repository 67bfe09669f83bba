#pragma once

#include <QLocale>

namespace fm {

// Qt's own texts (message-box buttons, file and print dialogs) in the given
// language, from Qt's translation files (qtbase_<lang>.qm where the system
// keeps them; Debian: qt6-translations-l10n). Replaces an earlier call's
// language. Returns whether a translation was found; without one Qt stays
// English.
bool loadQtTranslations(const QLocale &locale = QLocale());

} // namespace fm
