#include "base/Paths.h"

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

QString AppDir()
{
    if (g_appDir.isEmpty())
        g_appDir = withSeparator(QDir::currentPath());
    return g_appDir;
}

QString DataDir()
{
    return AppDir() + QStringLiteral("data/");
}
QString ReportDir()
{
    return AppDir() + QStringLiteral("Report/");
}

void setAppDir(const QString &dir)
{
    g_appDir = withSeparator(QFileInfo(dir).absoluteFilePath());
}

void initAppDirFromProgram()
{
    const QString programDir = withSeparator(QCoreApplication::applicationDirPath());
    if (canWriteIn(programDir)) {
        g_appDir = programDir;
        return;
    }
    // An installed copy (for example under /usr/bin) keeps its data per user.
    QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (perUser.isEmpty())
        perUser = QDir::homePath() + QStringLiteral("/.local/share/fmreader");
    QDir().mkpath(perUser);
    g_appDir = withSeparator(perUser);
}

QString pathIn(const QString &dir, const QString &name)
{
    return withSeparator(dir) + name;
}

} // namespace fm
