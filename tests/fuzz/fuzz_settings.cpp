// SYSTEM.CFG as the program uses it: any bytes must give settings, a port
// device and a code page that works; the settings dialog's write must read
// back, and every line outside the two values it writes must stay as it was.
#include "base/CodePage.h"
#include "base/IniFile.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines the settings dialog's write must leave alone: all but the Port and
// BaudRate key lines and the [Comm] header it may add (line ends aside).
QList<QByteArray> keptLines(const QByteArray &content)
{
    // CR, LF and CR LF end a line alike, as the settings reader has them.
    QByteArray text = content;
    // A UTF-8 mark at the start is no line of its own: it stays at the start,
    // whatever the write puts after it (checked apart).
    if (text.startsWith(kUtf8Mark))
        text.remove(0, kUtf8Mark.size());
    text.replace("\r\n", "\n").replace('\r', '\n');
    QList<QByteArray> out;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QByteArray t = line.trimmed().toLower();
        const int eq = line.indexOf('=');
        const QByteArray key = eq < 0 ? QByteArray() : line.left(eq).trimmed().toLower();
        const bool comment = t.startsWith(';') || t.startsWith('#');
        if (!comment && (key == "port" || key == "baudrate"))
            continue;
        if (t == "[comm]")
            continue;
        out.append(line);
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    fm::setAppDir(dir.path());
    const QString path = fm::settingsFilePath();
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    fuzz::writeInput(path, data, size);

    fm::loadSettings();
    const fm::Settings loaded = fm::settings();
    for (int n = 0; n <= 4; ++n)
        fm::portDeviceFor(fm::commNameFor(n));
    fm::portDeviceFor(fm::commNameFor(loaded.portIndex));

    fm::CodePage::reload();
    if (fm::CodePage::decode("Z 12") != QLatin1String("Z 12"))
        fuzz::fail("the code page in force does not read plain ASCII");

    // The settings dialog's OK.
    const int port = 1 + int(size % 4), baud = int(size % 5);
    fm::saveCommSettings(port, baud);
    fm::loadSettings();
    if (fm::settings().portIndex != port || fm::settings().baudIndex != baud)
        fuzz::fail("saved settings do not read back");
    if (fm::settings().printColumns != loaded.printColumns ||
        fm::settings().reportFontSize != loaded.reportFontSize)
        fuzz::fail("saving the port changed the print settings");
    const QByteArray written = readAll(path);
    if (written.startsWith(kUtf8Mark) != input.startsWith(kUtf8Mark))
        fuzz::fail("saving the port added or dropped the UTF-8 mark at the start");
    if (keptLines(written) != keptLines(input))
        fuzz::fail("saving the port changed other lines of the file");
    return 0;
}
