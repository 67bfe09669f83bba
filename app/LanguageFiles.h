#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace fm {

// The two language files, applied over the program's windows by their object
// names when the main window is first shown: the LNG file, then "lang.lng".
// Only the windows passed here are relabelled (the about box never is).

// Applies the LNG file (a missing file changes nothing). Always returns true.
bool ExchangeLanguageStrings(const QList<QWidget *> &forms, const QString &lngPath);

// Applies "lang.lng" at path: every text its rules cover and whose key is
// missing becomes empty. mainForm's caption is never changed.
void LoadLanguageFile(const QList<QWidget *> &forms, const QWidget *mainForm, const QString &path);

} // namespace fm
