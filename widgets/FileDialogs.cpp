#include "widgets/FileDialogs.h"

#include <QFileDialog>
#include <QQueue>

namespace fm {

namespace {
QQueue<QStringList> g_answers;
}

QString FileDialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    if (!g_answers.isEmpty())
        return g_answers.dequeue().value(0);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList FileDialogs::openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter)
{
    if (!g_answers.isEmpty())
        return g_answers.dequeue();
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString FileDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter, bool confirmOverwrite)
{
    if (!g_answers.isEmpty())
        return g_answers.dequeue().value(0);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                        confirmOverwrite ? QFileDialog::Options()
                                                         : QFileDialog::DontConfirmOverwrite);
}

QString FileDialogs::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (!g_answers.isEmpty())
        return g_answers.dequeue().value(0);
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void FileDialogs::setNextFileName(const QString &name)
{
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
void FileDialogs::clear()
{
    g_answers.clear();
}

} // namespace fm
