#pragma once

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace fm {

// A text grid that "lang.lng" addresses as a string grid: the cell in row 0
// of each column c takes the value of name + (c + 1). Grids are views over
// models of their own, so each tells how many columns it has and how to set
// that cell; a view that is not registered is left alone (data grids, list views).
struct StringGridAccess
{
    std::function<int()> columnCount;
    std::function<void(int column, const QString &text)> setHeaderCell;
};
void registerStringGrid(QObject *grid, const StringGridAccess &access);

// The two language files, applied over the program's windows by their object
// names when the main window is first shown: the LNG file, then "lang.lng".
// Only the windows passed here are relabelled (the about box never is).

// Applies the LNG file (a missing file changes nothing). Always returns true.
bool exchangeLanguageStrings(const QList<QWidget *> &forms, const QString &lngPath);

// Applies "lang.lng" at path: every text its rules cover and whose key is
// missing becomes empty. mainWindow's caption is never changed.
void loadLanguageFile(const QList<QWidget *> &forms, const QWidget *mainWindow,
                      const QString &path);

} // namespace fm
