// A child of the shared-folder test: one program changing the report list
// through the program's own data module while others do the same.
// Usage: fm_listworker APPDIR TAG CHANGES
// Adds TAG_0.txt, TAG_1.txt ...; every third change deletes the entry added
// before it. Prints the captions it left listed, one a line.
#include "tests/reliability/ChildListStore.h"

#include "base/Messages.h"
#include "base/Paths.h"
#include "store/ReportListStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int changes = QByteArray(argv[3]).toInt();

    int failures = 0;
    fm::Messages::setPresenter([&failures](fm::Messages::Icon, const QString &, const QString &text,
                                           fm::Messages::Buttons) {
        ++failures;
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return fm::Messages::AnswerOk;
    });
    QStringList kept;
    {
        fm::ReportListStore listStore;
        if (!childprogram::openListStore(argv[1], listStore))
            return 1;
        for (int i = 0; i < changes; ++i) {
            const QString caption = QStringLiteral("%1_%2.txt").arg(tag).arg(i);
            if (i % 3 == 2 && !kept.isEmpty()) {
                if (listStore.reportList->findCaption(kept.last())) {
                    listStore.reportList->removeCurrent();
                    kept.removeLast();
                }
                continue;
            }
            listStore.addReportEntry(fm::reportDir() + caption, QStringLiteral("Detail"));
            kept << caption;
        }
    }
    for (const QString &c : kept)
        std::printf("%s\n", qPrintable(c));
    return failures == 0 ? 0 : 1;
}
