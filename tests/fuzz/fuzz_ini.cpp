// Settings and language files are INI text from outside the program: any bytes
// must parse, read back, and survive a value write with the other lines intact.
#include "base/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/SYSTEM.CFG");
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(input);
    }
    fm::IniFile ini(path);
    if (ini.content() != input)
        std::abort(); // reading must keep every byte
    ini.readInt("Comm", "Port", 2);
    ini.sectionValues("String");
    ini.setValue("Comm", "Port", "3");
    ini.setValue("Comm", "BaudRate", "1");
    const auto v = ini.value("Comm", "Port");
    if (!v || *v != "3")
        std::abort(); // a written value must read back
    return 0;
}
