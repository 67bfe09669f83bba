// Report files are opened from anywhere ("Open Report"): any bytes must load
// into the report model as lines without line ends, show, and save back to a
// file that loads the same lines.
#include "base/CodePage.h"
#include "store/ReportLines.h"
#include "store/ReportText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/report.txt");
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    fuzz::writeInput(path, data, size);

    const QList<QByteArray> lines = fm::readReportText(path);
    if (lines.isEmpty() || lines.size() > content.size() + 1)
        fuzz::fail("a line count the content cannot give");
    qsizetype total = 0;
    for (const QByteArray &l : lines) {
        if (l.contains('\r') || l.contains('\n'))
            fuzz::fail("a line that keeps a line end");
        total += l.size();
    }
    if (total > content.size())
        fuzz::fail("lines longer than the content");

    fm::ReportLines model;
    model.setLines(lines);
    if (model.lines() != lines)
        fuzz::fail("the model does not hold the lines loaded");
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString shown = model.data(model.index(r, 0)).toString();
        if (!lines.at(r).isEmpty() && shown.isEmpty())
            fuzz::fail("a line that shows as nothing");
    }

    // Saved, the same lines load back.
    const QByteArray text = fm::reportTextContent(model.lines());
    if (fm::splitTextLines(text) != lines)
        fuzz::fail("a saved report loads back different");
    // Through a file as well, now and then (the atomic write syncs the disc).
    static unsigned runs = 0;
    if (runs++ % 32 == 0) {
        const QString saved = dir.path() + QStringLiteral("/saved.txt");
        fm::writeReportText(saved, model.lines());
        if (fm::readReportText(saved) != lines)
            fuzz::fail("a saved report file loads back different");
        QFile f(saved);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != text)
            fuzz::fail("the saved file is not one line per row, each ended by CR LF");
    }
    return 0;
}
