/*
 * Puts one first-in, first-out queue of prepared answers in front of Qt's static file dialogs.
 * Each of the four dialog calls records its caption and start path, then takes the oldest answer,
 * and shows the real dialog only when the queue is empty. All kinds of dialog share the queue, so
 * answers must be queued in the order the dialogs will ask.
 */
#include "widgets/FileDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QQueue>
#include <QUrl>

namespace fm {

namespace {
QQueue<QStringList> g_answers;
FileDialogs::Asked g_asked;
std::function<bool(const QString &)> g_folderShower;

void remember(const QString &caption, const QString &dir)
{
    g_asked = {caption, dir};
}
} // namespace

QString FileDialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    remember(caption, dir);
    // value(0) turns an empty list into an empty string, which reads as cancelled; of several
    // queued names only the first is used.
    if (!g_answers.isEmpty())
        return g_answers.dequeue().value(0);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList FileDialogs::openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter)
{
    remember(caption, dir);
    if (!g_answers.isEmpty())
        return g_answers.dequeue();
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString FileDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter, bool confirmOverwrite)
{
    remember(caption, dir);
    // A queued answer skips the overwrite question too, whatever confirmOverwrite says.
    if (!g_answers.isEmpty())
        return g_answers.dequeue().value(0);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                        confirmOverwrite ? QFileDialog::Options()
                                                         : QFileDialog::DontConfirmOverwrite);
}

QString FileDialogs::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    remember(caption, dir);
    if (!g_answers.isEmpty())
        return g_answers.dequeue().value(0);
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void FileDialogs::setNextFileName(const QString &name)
{
    // An empty name becomes a list holding one empty string, so cancelling openFileNames takes
    // setNextFileNames with an empty list instead.
    g_answers.enqueue({name});
}
void FileDialogs::setNextFileNames(const QStringList &names)
{
    g_answers.enqueue(names);
}
void FileDialogs::setNextDirectory(const QString &dir)
{
    g_answers.enqueue({dir});
}
bool FileDialogs::showFolder(const QString &path)
{
    if (g_folderShower)
        return g_folderShower(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void FileDialogs::setFolderShower(std::function<bool(const QString &)> shower)
{
    g_folderShower = std::move(shower);
}

FileDialogs::Asked FileDialogs::lastAsked()
{
    return g_asked;
}

void FileDialogs::clear()
{
    // The folder shower stays installed; only setFolderShower(nullptr) takes it out.
    g_answers.clear();
    g_asked = {};
}

} // namespace fm
