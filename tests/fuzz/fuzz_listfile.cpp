// fmList.txt is a file anyone can edit: any bytes must load (or stop with a
// FileError naming the line), keep every stored value within its field, and
// what was loaded must write out and load back the same.
// Input: one byte that picks the regional settings, then the file's bytes.
#include "base/FileError.h"
#include "store/ListFile.h"
#include "store/ReportList.h"
#include "store/ReportText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void checkStored(const fm::ReportList &table)
{
    for (const fm::ReportEntry &e : table.entries()) {
        for (int f = fm::Caption; f < fm::ReportFieldCount; ++f) {
            const QByteArray v = e.bytes(f);
            if (v.size() > fm::ReportList::fieldWidth(f))
                fuzz::fail("a value longer than its field");
            if (v.contains('\t') || v.contains('\r') || v.contains('\n'))
                fuzz::fail("a value the list file cannot carry");
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A zone with summer time, so that gaps and doubled hours are met.
    qputenv("TZ", "Europe/Athens");
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Greek, QLocale::Greece),
                                      QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany)};
    QLocale::setDefault(locales[data[0] % 4]);
    const QByteArray content(reinterpret_cast<const char *>(data + 1), int(size - 1));

    fm::ReportList table;
    try {
        fm::loadListContent(table, content, QStringLiteral("fmList.txt"));
    } catch (const fm::FileError &e) {
        if (!e.message().startsWith(QLatin1String("fmList.txt, line ")))
            fuzz::fail("a load error that does not name the line");
    }
    checkStored(table);
    if (table.count() > 0 && table.current() != 0)
        fuzz::fail("the first entry is not current after a load");

    // Whatever was loaded survives a write and a load.
    if (table.isOpen()) {
        const QByteArray written = fm::listFileContent(table);
        fm::ReportList again;
        try {
            fm::loadListContent(again, written, QStringLiteral("again"));
        } catch (const fm::FileError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            fuzz::fail("the list as written does not load back");
        }
        if (again.entries() != table.entries())
            fuzz::fail("the list as written loads back different");
        if (fm::listFileContent(again) != written)
            fuzz::fail("writing is not stable");
    } else if (!fm::splitTextLines(content).isEmpty()) {
        fuzz::fail("a file with lines left the table closed");
    }
    return 0;
}
