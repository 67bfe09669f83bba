#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

    // What the last dialog asked for (tests): its title and the folder or
    // file it started in.
    struct Asked
    {
        QString caption;
        QString dir;
    };
    static Asked lastAsked();

    // Opens a folder in the system's file manager; false when that failed.
    // Tests put a function of their own in its place (nullptr: the system's).
    static bool showFolder(const QString &path);
    static void setFolderShower(std::function<bool(const QString &)> shower);

    static void setNextFileName(const QString &name);
    static void setNextFileNames(const QStringList &names);
    static void setNextDirectory(const QString &dir);
    static void clear();
};

} // namespace fm
