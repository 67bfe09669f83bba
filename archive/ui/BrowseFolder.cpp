#include "archive/ui/BrowseFolder.h"

#include "widgets/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace fm {

namespace {
#ifdef Q_OS_WIN
// No "insert a disc" box while the browser touches an empty drive.
struct CriticalErrorsOff
{
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    ~CriticalErrorsOff() { SetErrorMode(old); }
};
#else
struct CriticalErrorsOff
{
    CriticalErrorsOff() {}
};
#endif
} // namespace

bool browseFolder(const QString &title, const QString &root, QString &folder, QWidget *owner)
{
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear();
    QString start = folder;
    if (start.isEmpty() && !root.isEmpty() && QFileInfo(root).isDir())
        start = root;
    if (!owner)
        owner = QApplication::activeWindow();

    const CriticalErrorsOff guard;
    Q_UNUSED(guard);
    // The dialog is application-modal, so the other windows take no input
    // while it is open.
    const QString chosen = FileDialogs::existingDirectory(owner, title, start);
    if (chosen.isEmpty())
        return false;
    folder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    return true;
}

} // namespace fm
