/*
 * Reads the [Burner] section of the settings file into a BurnerConfig, bringing each file-backed
 * drive into one address form so that repeats can be dropped.
 */
#include "archive/BurnerConfig.h"

#include "base/IniFile.h"
#include "base/Paths.h"
#include "base/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace fm {

namespace {
const QString kStdio = QStringLiteral("stdio:");
}

QString fileDriveAddress(const QString &value)
{
    QString path = value.trimmed();
    if (path.startsWith(kStdio, Qt::CaseInsensitive))
        path = path.mid(kStdio.size()).trimmed();
    if (path.isEmpty())
        return QString();
    // With appDir() at /opt/fm, "archive/a.iso" ends up as "stdio:/opt/fm/archive/a.iso".
    if (QFileInfo(path).isRelative())
        path = QDir(appDir()).absoluteFilePath(path);
    return kStdio + QDir::cleanPath(path);
}

BurnerConfig burnerConfig()
{
    const IniFile ini(settingsFilePath());
    BurnerConfig config;
    config.scanDrives = ini.readInt("Burner", "ScanDrives", 1) != 0;
    config.verify = ini.readInt("Burner", "Verify", 1) != 0;
    config.manifest = ini.readInt("Burner", "Manifest", 0) != 0;
    const auto values = ini.sectionValues("Burner");
    for (const auto &kv : values) {
        // Whatever follows "drive" in the key is ignored, so the numbers neither order nor limit
        // the list. ScanDrives does not match, because it starts differently.
        if (!kv.first.trimmed().toLower().startsWith("drive"))
            continue;
        const QString address = fileDriveAddress(QString::fromLocal8Bit(kv.second));
        if (!address.isEmpty() && !config.fileDrives.contains(address))
            config.fileDrives << address;
    }
    return config;
}

} // namespace fm
