#include "base/Paths.h"

#include "base/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace fm {

namespace {
QString g_appDir;

QString withSeparator(QString dir)
{
    dir = QDir::fromNativeSeparators(dir);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + QLatin1Char('/');
}

bool canWriteIn(const QString &dir)
{
    QTemporaryFile probe(dir + QStringLiteral(".fmwrite-XXXXXX"));
    return probe.open();
}
} // namespace

QString appDir()
{
    if (g_appDir.isEmpty())
        g_appDir = withSeparator(QDir::currentPath());
    return g_appDir;
}

QString dataDir()
{
    return appDir() + QStringLiteral("data/");
}
QString reportDir()
{
    return appDir() + QStringLiteral("Report/");
}

void setAppDir(const QString &dir)
{
    g_appDir = withSeparator(QFileInfo(dir).absoluteFilePath());
}

QString perUserAppDir()
{
    // Not AppLocalDataLocation: that follows the application name, and fmreport
    // and fmreader would each get a folder of their own.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = withSeparator(base) + perUserFolderName();
    QDir().mkpath(dir);
    return withSeparator(dir);
}

QString appDirFor(const QString &programDir)
{
    const QString dir = withSeparator(programDir);
#ifdef Q_OS_WIN
    // The installer leaves its uninstaller beside the programs; a per-user
    // install is writable, yet its files belong in the per-user folder too.
    const bool installed = QFileInfo::exists(dir + QStringLiteral("Uninstall.exe"));
#else
    const bool installed = dir.endsWith(QLatin1String("/bin/")) &&
                           QFileInfo::exists(dir + QStringLiteral("../share/applications/") +
                                             applicationId() + QStringLiteral(".desktop"));
#endif
    if (!installed && canWriteIn(dir))
        return dir;
    return perUserAppDir();
}

void initAppDirFromProgram()
{
    g_appDir = appDirFor(QCoreApplication::applicationDirPath());
}

QString pathIn(const QString &dir, const QString &name)
{
    return withSeparator(dir) + name;
}

} // namespace fm
