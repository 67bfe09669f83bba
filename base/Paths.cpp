#include "base/Paths.h"

#include "base/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace fm {

namespace {
ProgramFolders g_folders;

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

// An XDG base folder: the variable when it holds an absolute path (the XDG
// base directory rules ignore relative ones), else its default under the home.
QString xdgBase(const char *variable, const QString &underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + underHome;
}

QString perUserFolder(const QString &base)
{
    return withSeparator(withSeparator(base) + perUserFolderName());
}

bool isSettingsFile(const QString &name)
{
    return name.compare(QLatin1String("SYSTEM.CFG"), Qt::CaseInsensitive) == 0 ||
           name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive);
}

// rename(), or a copy and a removal across file systems. Empty when done,
// else the reason.
QString moveFile(const QString &from, const QString &to)
{
    if (QFile::rename(from, to))
        return QString();
    QFile source(from);
    if (!source.copy(to))
        return source.errorString();
    if (!QFile::remove(from)) {
        QFile::remove(to);
        return QStringLiteral("cannot remove it from its old place");
    }
    return QString();
}
} // namespace

QString appDir()
{
    if (g_folders.data.isEmpty())
        setAppDir(QDir::currentPath());
    return g_folders.data;
}

QString dataDir()
{
    return appDir() + QStringLiteral("data/");
}

QString reportDir()
{
    return appDir() + QStringLiteral("Report/");
}

QString configDir()
{
    appDir();
    return g_folders.config;
}

QString stateDir()
{
    appDir();
    return g_folders.state;
}

void setAppDir(const QString &dir)
{
    const QString all = withSeparator(QFileInfo(dir).absoluteFilePath());
    g_folders = {all, all, all};
}

void setFolders(const ProgramFolders &folders)
{
    g_folders = {withSeparator(folders.config), withSeparator(folders.data),
                 withSeparator(folders.state)};
}

ProgramFolders perUserFolders()
{
#ifdef Q_OS_WIN
    // One folder, as before: Windows has no separate config and state places.
    const QString one =
        perUserFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return {one, one, one};
#else
    // Not QStandardPaths' AppLocalDataLocation: that follows the application
    // name, and fmreport and fmreader would each get folders of their own.
    return {perUserFolder(xdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"))),
            perUserFolder(xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share"))),
            perUserFolder(xdgBase("XDG_STATE_HOME", QStringLiteral(".local/state")))};
#endif
}

ProgramFolders foldersFor(const QString &programDir)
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
        return {dir, dir, dir};
    return perUserFolders();
}

QString moveOldSettings(const QString &fromDataDir, QString *toConfigDir)
{
    const QString from = withSeparator(fromDataDir);
    const QString to = withSeparator(*toConfigDir);
    if (from == to || !QFileInfo(pathIn(from, QStringLiteral("SYSTEM.CFG"))).isFile() ||
        QFileInfo::exists(pathIn(to, QStringLiteral("SYSTEM.CFG"))))
        return QString();

    QStringList names;
    const QStringList entries = QDir(from).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : entries) {
        if (isSettingsFile(name) && !QFileInfo::exists(pathIn(to, name)))
            names << name;
    }
    QStringList moved;
    QDir().mkpath(to); // a failure shows in the first move
    for (const QString &name : names) {
        const QString why = moveFile(pathIn(from, name), pathIn(to, name));
        if (why.isEmpty()) {
            moved << name;
            continue;
        }
        // Half the settings here and half there would be worse than none
        // moved: put back what moved and use the old folder this time.
        for (const QString &back : moved)
            moveFile(pathIn(to, back), pathIn(from, back));
        *toConfigDir = from;
        return QStringLiteral("The settings stay in %1 for now: %2 cannot be moved to %3 (%4).")
            .arg(QDir::toNativeSeparators(from), name, QDir::toNativeSeparators(to), why);
    }
    return QStringLiteral("Moved %1 from %2 to %3, where the settings are kept now.")
        .arg(moved.join(QStringLiteral(", ")), QDir::toNativeSeparators(from),
             QDir::toNativeSeparators(to));
}

QString initAppDirFromProgram()
{
    ProgramFolders folders = foldersFor(QCoreApplication::applicationDirPath());
    const QString note = moveOldSettings(folders.data, &folders.config);
    setFolders(folders);
    return note;
}

QString programFolderProblem(const QString &dir)
{
    static const struct
    {
        QChar c;
        const char *name;
    } kBreakers[] = {{QLatin1Char('\t'), "a TAB"},
                     {QLatin1Char('\r'), "a carriage return (CR)"},
                     {QLatin1Char('\n'), "a line feed (LF)"}};
    for (const auto &b : kBreakers) {
        if (dir.contains(b.c))
            return QStringLiteral("The folder %1 cannot be the program folder: its path holds %2, "
                                  "which the report list cannot store in a file name. Choose a "
                                  "folder whose path has no TAB or line break.")
                .arg(QDir::toNativeSeparators(dir), QLatin1String(b.name));
    }
    return QString();
}

QString pathIn(const QString &dir, const QString &name)
{
    return withSeparator(dir) + name;
}

} // namespace fm
