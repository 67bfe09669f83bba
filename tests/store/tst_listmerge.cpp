/*
 * Checks the three-way merge of a report list that several programs change at once, using lists
 * written as short texts. listOf() turns such texts into rows and their file lines,
 * mergeListChanges() combines the three lists, and entriesOf() turns the result back into texts
 * for comparison. In the expected results the other side's surviving lines come first, in their
 * order, and the entries added here follow.
 */
#include "base/CodePage.h"
#include "store/ListFile.h"
#include "store/ListMerge.h"

#include <QtTest>

using namespace fm;

// Lists are written as "caption@day" (a December 2026 day at 10:00) or
// "caption@?text" (a date no locale read: kept as the text it was).
using Entries = QStringList;

namespace {
// File name and type follow a fixed pattern, so two rows differ only by what the short text says:
// a@4 is caption a on 4 December 2026 at 10:00.
ListLines listOf(const Entries &entries)
{
    ListLines out;
    for (const QString &e : entries) {
        // The last @ divides, so a caption may contain one but a date text may not.
        const qsizetype at = e.lastIndexOf(QLatin1Char('@'));
        ReportEntry row;
        row.Caption = ReportList::storedBytes(Caption, CodePage::encode(e.left(at)));
        row.FileName = "/reports/" + row.Caption;
        row.sType = "Detail";
        const QString when = e.mid(at + 1);
        if (when.startsWith(QLatin1Char('?')))
            row.dateText = when.mid(1).toLatin1();
        else
            row.cDateTime = QDateTime(QDate(2026, 12, when.toInt()), QTime(10, 0));
        out.rows.append(row);
    }
    // Made once all rows are there: one file line per row, in the same order. merge() checks the
    // same of the result.
    out.keys = listEntryLines(out.rows);
    return out;
}

// The reverse of listOf(). A row without a valid date shows its kept text after the question mark.
Entries entriesOf(const ListLines &list)
{
    Entries out;
    for (const ReportEntry &e : list.rows) {
        const QString when = e.cDateTime.isValid() ? QString::number(e.cDateTime.date().day())
                                                   : QLatin1Char('?') + QString(e.dateText);
        out << CodePage::decode(e.Caption) + QLatin1Char('@') + when;
    }
    return out;
}
} // namespace

class TestListMerge : public QObject
{
    Q_OBJECT

private slots:
    // Must come before any merge(), since listOf() encodes captions with this page and the Greek
    // rows need its letters.
    void initTestCase() { CodePage::setName("windows-1253"); }

    // base: the file as this program last saw it; mine: its table now;
    // theirs: the file now, as other programs left it.
    void merge_data()
    {
        QTest::addColumn<Entries>("base");
        QTest::addColumn<Entries>("mine");
        QTest::addColumn<Entries>("theirs");
        QTest::addColumn<Entries>("merged");

        const QString longCaption = QString(46, QLatin1Char('x')) + QStringLiteral(".txt");
        // 46 letters and .txt make 50. Should the field's width change, this fails, instead of the
        // row below quietly testing a caption that no longer fills it.
        QCOMPARE(longCaption.size(), ReportList::fieldWidth(Caption));

        QTest::newRow("nothing changed anywhere") << Entries{"a@1", "b@2"} << Entries{"a@1", "b@2"}
                                                  << Entries{"a@1", "b@2"} << Entries{"a@1", "b@2"};
        QTest::newRow("unchanged here: the file wins, even its own duplicates")
            << Entries{"a@1"} << Entries{"a@1"} << Entries{"t@3", "t@3"} << Entries{"t@3", "t@3"};
        QTest::newRow("added here")
            << Entries{"a@1"} << Entries{"a@1", "n@4"} << Entries{"a@1"} << Entries{"a@1", "n@4"};
        QTest::newRow("added on both sides: theirs first, mine after")
            << Entries{"a@1"} << Entries{"a@1", "n@4", "m@5"} << Entries{"a@1", "t@3"}
            << Entries{"a@1", "t@3", "n@4", "m@5"};
        // a@1 is in base but not in mine, so it counts as removed here and is taken out of theirs;
        // t@3 stays.
        QTest::newRow("removed here, added there")
            << Entries{"a@1", "b@2"} << Entries{"b@2"} << Entries{"a@1", "b@2", "t@3"}
            << Entries{"b@2", "t@3"};
        // a@1 is in mine but also in base, so it is no addition and does not come back.
        QTest::newRow("removed there, added here")
            << Entries{"a@1", "b@2"} << Entries{"a@1", "b@2", "n@4"} << Entries{"b@2"}
            << Entries{"b@2", "n@4"};
        QTest::newRow("removed on both sides") << Entries{"a@1", "b@2"} << Entries{"b@2", "n@4"}
                                               << Entries{"b@2"} << Entries{"b@2", "n@4"};
        // Equal lines are counted: base has two and mine one, so one is taken from the two in
        // theirs.
        QTest::newRow("one of two equal lines removed here")
            << Entries{"a@1", "a@1", "b@2"} << Entries{"a@1", "b@2"} << Entries{"a@1", "a@1", "b@2"}
            << Entries{"a@1", "b@2"};
        QTest::newRow("removed here, while moved there: found where it is")
            << Entries{"a@1", "b@2"} << Entries{"b@2"} << Entries{"b@2", "a@1"} << Entries{"b@2"};
        QTest::newRow("replaced here: the old entry goes, the new one at the end")
            << Entries{"a@1", "b@2"} << Entries{"b@2", "a@7"} << Entries{"a@1", "b@2"}
            << Entries{"b@2", "a@7"};
        // An addition drops entries of its caption from theirs, whatever their date: n@3 gives way
        // to n@4.
        QTest::newRow("added here replaces the same caption added there")
            << Entries{"a@1"} << Entries{"a@1", "n@4"} << Entries{"a@1", "n@3"}
            << Entries{"a@1", "n@4"};
        QTest::newRow("every entry of the caption goes")
            << Entries{} << Entries{"n@4"} << Entries{"n@1", "b@2", "n@3"} << Entries{"b@2", "n@4"};
        QTest::newRow("letter case: same caption")
            << Entries{} << Entries{"JAN.TXT@4"} << Entries{"jan.txt@1", "b@2"}
            << Entries{"b@2", "JAN.TXT@4"};
        QTest::newRow("Greek letter case: same caption")
            << Entries{} << Entries{QStringLiteral("ΙΑΝΟΥΑΡΙΟΣ.txt@4")}
            << Entries{QStringLiteral("ιανουαριος.TXT@1")}
            << Entries{QStringLiteral("ΙΑΝΟΥΑΡΙΟΣ.txt@4")};
        // The small letter has two forms, one used at the end of a word, and both must match the
        // one capital.
        QTest::newRow("Greek final sigma: same caption")
            << Entries{} << Entries{QStringLiteral("ιανουαριος.txt@4")}
            << Entries{QStringLiteral("ΙΑΝΟΥΑΡΙΟΣ.TXT@1"), "b@2"}
            << Entries{"b@2", QStringLiteral("ιανουαριος.txt@4")};
        QTest::newRow("added twice here: the later one stays")
            << Entries{"a@1"} << Entries{"a@1", "n@4", "N@5"} << Entries{"a@1"}
            << Entries{"a@1", "N@5"};
        // A caption of full width may be the cut start of a longer name, so two equal ones need
        // not mean the same report, and both stay.
        QTest::newRow("caption filling the field: never matched")
            << Entries{} << Entries{longCaption + "@4"} << Entries{longCaption + "@1"}
            << Entries{longCaption + "@1", longCaption + "@4"};
        QTest::newRow("a shorter caption is no match")
            << Entries{} << Entries{"jan.txt@4"} << Entries{"jan.txt.bak@1", "jan@2"}
            << Entries{"jan.txt.bak@1", "jan@2", "jan.txt@4"};
        // The unreadable date is compared by its text. u is unchanged and stays, a@1 was removed
        // here, v came from there and n from here.
        QTest::newRow("unreadable dates kept as they were")
            << Entries{"u@?31/02/26 25:61", "a@1"} << Entries{"u@?31/02/26 25:61", "n@4"}
            << Entries{"u@?31/02/26 25:61", "a@1", "v@?xx"}
            << Entries{"u@?31/02/26 25:61", "v@?xx", "n@4"};
        QTest::newRow("an entry with an unreadable date removed here")
            << Entries{"u@?xx", "a@1"} << Entries{"a@1"} << Entries{"u@?xx", "a@1"}
            << Entries{"a@1"};
        // a and b are unchanged here, so their removal elsewhere holds and only the addition
        // remains.
        QTest::newRow("the file emptied elsewhere, an entry added here")
            << Entries{"a@1", "b@2"} << Entries{"a@1", "b@2", "n@4"} << Entries{} << Entries{"n@4"};
    }

    void merge()
    {
        QFETCH(Entries, base);
        QFETCH(Entries, mine);
        QFETCH(Entries, theirs);
        // The order of the arguments matters: mine and theirs are not treated alike, as only mine
        // is compared with base for changes.
        const ListLines merged = mergeListChanges(listOf(base), listOf(mine), listOf(theirs));
        QTEST(entriesOf(merged), "merged");
        // Each row keeps the file line it is written as.
        QCOMPARE(merged.keys, listEntryLines(merged.rows));
    }
};

// No application object is made: the merge needs neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestListMerge)
#include "tst_listmerge.moc"
