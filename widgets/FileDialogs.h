#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace fm {

// Every file and folder dialog of the program. Tests queue the answers
// (an empty string/list is "cancelled"); without a queued answer the real
// dialog is shown.
class FileDialogs
{
public:
    static QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter);
    static QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                     const QString &filter);
    // confirmOverwrite false: an existing file is replaced without a question.
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter, bool confirmOverwrite = true);
    static QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir);

    static void setNextFileName(const QString &name);
    static void setNextFileNames(const QStringList &names);
    static void setNextDirectory(const QString &dir);
    static void clear();
};

} // namespace fm
