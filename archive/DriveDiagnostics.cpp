/*
 * Answers whether a file-backed drive can be recorded to, and passes on the list of optical device
 * files from either the real probe or a replacement held in one global.
 */
#include "archive/DriveDiagnostics.h"

#include "base/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace fm {

namespace {
std::function<QList<OpticalDevice>()> g_probe;
} // namespace

QList<OpticalDevice> opticalDevices()
{
    return g_probe ? g_probe() : probeOpticalDevices();
}

void setDeviceProbeForTest(std::function<QList<OpticalDevice>()> probe)
{
    g_probe = std::move(probe);
}

QString fileDriveProblem(const QString &address)
{
    const auto &t = texts().burnWindowTexts;
    // The file system wants a bare path, so "stdio:/tmp/a.iso" becomes "/tmp/a.iso"; an address
    // without the prefix is taken as it stands.
    QString path = address;
    if (path.startsWith(QLatin1String("stdio:")))
        path = path.mid(6);
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return formatText(t[BurnText::ImageFolderMissing], {address, folder.filePath()});
    if (file.exists()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite)) // neither truncates nor creates
            return formatText(t[BurnText::ImageFileNotWritable], {address, f.errorString()});
        return QString();
    }
    // Rights alone do not tell (a read-only file system, or an administrator
    // who passes every check): try it.
    QTemporaryFile probe(folder.filePath() + QStringLiteral("/.fmprobe-XXXXXX"));
    // The name gets a random ending, so no existing file is touched, and the temporary file is
    // removed when probe goes out of scope.
    if (!probe.open())
        return formatText(t[BurnText::ImageFolderNotWritable],
                          {address, folder.filePath(), probe.errorString()});
    return QString();
}

} // namespace fm
