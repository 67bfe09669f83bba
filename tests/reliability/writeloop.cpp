// The child of the crash-safety test: writes report files and the report list
// through the program's own code, generation after generation, until killed.
// It prints "ready", then "saving G" as each save begins and "G" once it is done.
// Usage: fm_writeloop APPDIR [plain]
//   plain: also write both files the naive way (truncate, then write), the
//   control that shows the kills land inside writes.
#include "tests/reliability/WriteLoop.h"
#include "tests/reliability/ChildListStore.h"

#include "base/Paths.h"
#include "store/ListFile.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {
void plainWrite(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (qsizetype at = 0; at < content.size(); at += 4096) {
        f.write(content.constData() + at, qMin<qsizetype>(4096, content.size() - at));
        f.flush();
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool plain = argc > 2 && qstrcmp(argv[2], "plain") == 0;

    fm::ReportListStore listStore;
    if (!childprogram::openListStore(argv[1], listStore))
        return 1;
    const fm::ReportList &list = *listStore.reportList;
    int g = list.count() > 0
                ? int(writeloop::when(0).secsTo(list.entry(list.count() - 1).cDateTime)) + 1
                : 1;
    std::printf("ready\n");
    std::fflush(stdout);

    for (;; ++g) {
        // The parent kills only once a save has begun.
        std::printf("saving %d\n", g);
        std::fflush(stdout);
        const QString path = fm::reportDir() + writeloop::caption(g);
        fm::ReportLines lines;
        lines.setLines(writeloop::reportLines(g));
        if (plain)
            plainWrite(path, fm::reportTextContent(lines.lines()));
        else
            fm::writeReportText(fm::reportTextPath(path), lines.lines());
        listStore.addReportEntry(path, QStringLiteral("Detail"), writeloop::when(g));
        if (plain)
            plainWrite(fm::ReportListStore::listFilePath(), fm::listFileContent(list));
        std::printf("%d\n", g);
        std::fflush(stdout);
    }
}
