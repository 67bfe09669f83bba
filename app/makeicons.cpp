// Writes the program's icon as PNG files for the hicolor theme at build time:
// makeicons OUTDIR writes OUTDIR/<size>x<size>/apps/<id>.png for each size;
// makeicons --ico FILE writes the Windows icon file the Windows build links in.
#include "app/ToolImages.h"
#include "base/AppInfo.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--ico") == 0) {
        QSaveFile ico(QFile::decodeName(argv[2]));
        if (!ico.open(QIODevice::WriteOnly) || ico.write(fm::applicationIconFile()) < 0 ||
            !ico.commit()) {
            std::fprintf(stderr, "makeicons: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "makeicons: usage: makeicons OUTDIR | makeicons --ico FILE\n");
        return 64;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir =
            QStringLiteral("%1/%2x%2/apps").arg(QFile::decodeName(argv[1])).arg(size);
        const QString file = dir + QLatin1Char('/') + fm::applicationId() + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !fm::applicationIconImage(size).save(file)) {
            std::fprintf(stderr, "makeicons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
