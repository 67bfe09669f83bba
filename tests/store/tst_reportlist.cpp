#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "store/ListFile.h"
#include "store/ReportList.h"
#include "store/ReportListStore.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "tests/store/WriteLimit.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace fm;

namespace {

// An entry as one comparable text: ISO date-time | Caption | FileName | sType
// (bytes shown as Latin-1, so every byte is visible as it is).
QString entryText(const ReportEntry &e)
{
    const QString when = e.cDateTime.isValid() ? e.cDateTime.date().toString(Qt::ISODate) + 'T' +
                                                     e.cDateTime.time().toString(Qt::ISODate)
                                               : QString();
    return QStringList{when, QString::fromLatin1(e.Caption), QString::fromLatin1(e.FileName),
                       QString::fromLatin1(e.sType)}
        .join('|');
}

QStringList entryTexts(const ReportList &list)
{
    QStringList out;
    for (const ReportEntry &e : list.entries())
        out << entryText(e);
    return out;
}

// The report folder as the list stores it: in the system's own separators.
QString storedReportDir()
{
    return QDir::toNativeSeparators(reportDir());
}

// The header as older programs wrote it, and as this one writes it (with the stamp).
const QByteArray kHeader = "cDateTime\tCaption\tFileName\tsType\r\n";
const QByteArray kWrittenHeader = "cDateTime\tCaption\tFileName\tsType\tcDateTimeISO\r\n";

// The stamp column's value of a date-time, as the file carries it.
QByteArray stamp(const QDateTime &when)
{
    return listStampText(when).toLatin1();
}

// A list file as a program without the stamp column wrote it: the last column dropped.
QByteArray withoutStamps(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    for (QByteArray &line : lines) {
        const qsizetype tab = line.lastIndexOf('\t');
        if (tab >= 0)
            line = line.left(tab) + (line.endsWith('\r') ? "\r" : "");
    }
    return lines.join('\n');
}

// The list's wait for its lock, shortened for a test and put back after it.
struct LockWait
{
    explicit LockWait(int ms) { ReportListStore::setLockWaitMs(ms); }
    ~LockWait() { ReportListStore::setLockWaitMs(ReportListStore::kLockWaitMs); }
};

// A process id that no process has any more.
qint64 endedProcessId()
{
    QProcess child;
    child.start(QStringLiteral("true"), QStringList());
    if (!child.waitForStarted())
        qFatal("cannot start true");
    const qint64 pid = child.processId();
    child.waitForFinished();
    return pid;
}

// Sets a file's modification time into the past.
void makeOld(const QString &path, int seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) ||
        !f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                       QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(path));
}

// What a list store said through listError, in order.
QStringList saidTexts(const QSignalSpy &said)
{
    QStringList texts;
    for (const QList<QVariant> &args : said)
        texts << args.at(0).toString();
    return texts;
}

} // namespace

class TestReportList : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    void addEntry(ReportList &list, const QDateTime &when, const QByteArray &caption,
                  const QByteArray &file, const QByteArray &type)
    {
        QVERIFY(list.append());
        list.setDateTime(when);
        list.setBytes(Caption, caption);
        list.setBytes(FileName, file);
        list.setBytes(sType, type);
        list.post();
    }

private slots:
    void initTestCase()
    {
        // The list's date-time form follows the default locale; C makes it fixed here.
        QLocale::setDefault(QLocale::c());
    }

    void init() { QVERIFY(startFresh(m_dir)); }
    // The store says its problems through listError and shows no box itself.
    void cleanup() { QCOMPARE(Messages::shown().size(), 0); }

    // The list's bytes are the same whichever system writes them: what the
    // code page lacks is 0x1A, never '?' nor a look-alike letter.
    void codePageBytes_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray windows = "windows-1253", iso = "ISO-8859-7";
        QTest::newRow("Greek") << windows << QString::fromUtf8("Σύνολο")
                               << QByteArray("\xD3\xFD\xED\xEF\xEB\xEF");
        QTest::newRow("Latin accent")
            << windows << QString::fromUtf8("dJosé") << QByteArray("dJos\x1A");
        QTest::newRow("Japanese time") << windows << QString::fromUtf8("14時09分")
                                       << QByteArray("14\x1A"
                                                     "09\x1A");
        // Where the two Greek pages differ.
        QTest::newRow("Alpha with tonos, 1253")
            << windows << QString::fromUtf8("Ά") << QByteArray("\xA2");
        QTest::newRow("Alpha with tonos, ISO")
            << iso << QString::fromUtf8("Ά") << QByteArray("\xB6");
    }
    void codePageBytes()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        CodePage::setName(page);
        QCOMPARE(CodePage::name(), page);
        QCOMPARE(CodePage::encode(text), bytes);
        if (!bytes.contains('\x1A')) // nothing lost: the text comes back
            QCOMPARE(CodePage::decode(bytes), text);
        CodePage::setName("windows-1253");
    }

    void dateTimeText_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        const QDateTime morning(QDate(2024, 3, 4), QTime(9, 15, 2));
        const QDateTime evening(QDate(2024, 3, 4), QTime(22, 5, 0));
        const QDateTime midnight(QDate(2024, 3, 4), QTime(0, 0));
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale gr(QLocale::Greek, QLocale::Greece);
        const QLocale de(QLocale::German, QLocale::Germany);
        QTest::newRow("C") << QLocale::c() << morning << "4 Mar 2024 09:15:02";
        QTest::newRow("en_US, four-digit year") << us << morning << "3/4/2024 9:15:02 AM";
        QTest::newRow("en_US evening") << us << evening << "3/4/2024 10:05:00 PM";
        QTest::newRow("el_GR") << gr << morning << QString::fromUtf8("4/3/2024 9:15:02 Π.Μ.");
        QTest::newRow("de_DE") << de << evening << "04.03.2024 22:05:00";
        QTest::newRow("midnight: date alone") << de << midnight << "04.03.2024";
        QTest::newRow("one second past midnight")
            << de << midnight.addSecs(1) << "04.03.2024 00:00:01";
    }
    void dateTimeText()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        QCOMPARE(listDateTimeText(value, locale), text);
        QCOMPARE(listDateTimeFromText(text, locale), value);
    }

    void dateTimeReading_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("value"); // invalid: not readable
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("two-digit year is this century")
            << us << "3/4/24 9:15:02 AM" << QDateTime(QDate(2024, 3, 4), QTime(9, 15, 2));
        QTest::newRow("two-digit year of the last century")
            << us << "3/4/99 9:15:02 AM" << QDateTime(QDate(1999, 3, 4), QTime(9, 15, 2));
        QTest::newRow("blanks around")
            << QLocale::c() << " 4 Mar 2024 " << QDateTime(QDate(2024, 3, 4), QTime(0, 0));
        QTest::newRow("another region's form")
            << QLocale::c() << "3/4/2024 9:15:02 AM" << QDateTime();
        QTest::newRow("no such day") << us << "2/30/2024" << QDateTime();
        QTest::newRow("garbage") << QLocale::c() << "yesterday" << QDateTime();
    }
    void dateTimeReading()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(QDateTime, value);
        QCOMPARE(listDateTimeFromText(text, locale), value);
    }

    // A whole list file written and read back under several regions: every
    // date-time as QLocale itself writes the list form, and back to the same
    // wall-clock value.
    void listFileDateTimesAcrossRegions_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("el_GR") << QLocale(QLocale::Greek, QLocale::Greece);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("hu_HU") << QLocale(QLocale::Hungarian, QLocale::Hungary);
        QTest::newRow("pl_PL") << QLocale(QLocale::Polish, QLocale::Poland);
    }
    void listFileDateTimesAcrossRegions()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        ReportList list;
        list.open();
        QList<QDateTime> values;
        QDateTime t(QDate(2023, 12, 31), QTime(0, 0));
        for (int i = 0; i < 400; ++i) {
            values << t;
            t = t.addSecs(7 * 3600 + 59 * 60 + 7); // walks through every hour, AM and PM
        }
        values << QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0))
               << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1));
        for (const QDateTime &v : values)
            addEntry(list, v, "r.txt", "", "");
        const QList<QByteArray> lines = listFileContent(list).split('\n');
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray written = lines.at(i + 1).split('\t').first();
            // The list's code page (Windows' Qt has no converter of its own for it).
            QCOMPARE(CodePage::decode(written), listDateTimeText(values.at(i), locale));
        }
        ReportList back;
        loadListContent(back, listFileContent(list), "fmList.txt");
        QCOMPARE(back.count(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(back.entry(i).cDateTime.date(), values.at(i).date());
            QCOMPARE(back.entry(i).cDateTime.time(), values.at(i).time());
            QCOMPARE(back.entry(i).cDateTime, values.at(i)); // the same instant
        }
        QLocale::setDefault(QLocale::c());
    }

    // A list written under one locale loads under any other with the same
    // instants: files with the stamp column, and files written before it
    // (only the regional text), whose locale is told from the dates themselves.
    void listLoadsUnderAnyLocale_data()
    {
        QTest::addColumn<QLocale>("writer");
        QTest::addColumn<QLocale>("reader");
        QTest::addColumn<bool>("stamped");
        const QList<std::pair<const char *, QLocale>> locales{
            {"C", QLocale::c()},
            {"en_US", QLocale(QLocale::English, QLocale::UnitedStates)},
            {"de_DE", QLocale(QLocale::German, QLocale::Germany)},
            {"el_GR", QLocale(QLocale::Greek, QLocale::Greece)},
            // Its time letters are not in the code page: written as 0x1A.
            {"ja_JP", QLocale(QLocale::Japanese, QLocale::Japan)}};
        for (const auto &[writerName, writer] : locales)
            for (const auto &[readerName, reader] : locales)
                for (const bool stamped : {true, false})
                    QTest::addRow("%s -> %s, %s", writerName, readerName,
                                  stamped ? "stamped" : "regional text only")
                        << writer << reader << stamped;
    }
    void listLoadsUnderAnyLocale()
    {
        QFETCH(QLocale, writer);
        QFETCH(QLocale, reader);
        QFETCH(bool, stamped);
        // Days after the 12th and up to it (d/M against M/d), morning and
        // afternoon, noon, and midnight (the date alone).
        const QList<QDateTime> values{
            QDateTime(QDate(2026, 12, 16), QTime(14, 9, 5)),
            QDateTime(QDate(2026, 1, 2), QTime(9, 30, 0)),
            QDateTime(QDate(2026, 2, 1), QTime(21, 0, 59)),
            QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0)),
            QDateTime(QDate(2026, 5, 6), QTime(0, 0)),
            QDateTime(QDate(2026, 7, 28), QTime(0, 0, 1)),
        };
        QLocale::setDefault(writer);
        ReportList written;
        written.open();
        for (const QDateTime &v : values)
            addEntry(written, v, "r.txt", "/r/Report/r.txt", "Detail");
        QByteArray content = listFileContent(written);
        if (!stamped)
            content = withoutStamps(content);

        QLocale::setDefault(reader);
        ReportList back;
        try {
            loadListContent(back, content, "fmList.txt");
        } catch (const FileError &e) {
            QLocale::setDefault(QLocale::c());
            QFAIL(qPrintable(e.message()));
        }
        QLocale::setDefault(QLocale::c());
        QCOMPARE(back.count(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            QVERIFY2(back.entry(i).cDateTime.isValid(), back.entry(i).dateText.constData());
            QCOMPARE(back.entry(i).cDateTime.toMSecsSinceEpoch(), values.at(i).toMSecsSinceEpoch());
            QCOMPARE(back.entry(i).cDateTime.time(), values.at(i).time());
        }
    }

    // Each entry's stamp carries the offset of its own time, also on the days
    // the clocks change, whatever came before it in the list.
    void stampsCarryTheOffsetOfTheirOwnTime()
    {
        const QByteArray oldZone = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            if (oldZone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", oldZone);
        });
        qputenv("TZ", "Europe/Athens");
        if (QDateTime(QDate(2026, 7, 15), QTime(10, 0)).offsetFromUtc() != 3 * 3600)
            QSKIP("the system has no Europe/Athens zone");
        const QList<std::pair<QDateTime, QByteArray>> rows = {
            {QDateTime(QDate(2026, 1, 15), QTime(10, 0)), "2026-01-15T10:00:00+02:00"},
            {QDateTime(QDate(2026, 7, 15), QTime(10, 0)), "2026-07-15T10:00:00+03:00"},
            // Summer time starts at 03:00, ends at 04:00 (back to 03:00).
            {QDateTime(QDate(2026, 3, 29), QTime(2, 30)), "2026-03-29T02:30:00+02:00"},
            {QDateTime(QDate(2026, 3, 29), QTime(4, 30)), "2026-03-29T04:30:00+03:00"},
            {QDateTime(QDate(2026, 10, 25), QTime(2, 30)), "2026-10-25T02:30:00+03:00"},
            {QDateTime(QDate(2026, 10, 25), QTime(5, 0)), "2026-10-25T05:00:00+02:00"},
            {QDateTime(QDate(2026, 3, 29), QTime(23, 59, 59)), "2026-03-29T23:59:59+03:00"},
            {QDateTime(QDate(2026, 10, 25), QTime(0, 0, 1)), "2026-10-25T00:00:01+03:00"},
            // Local mean time, +01:34:52: the stamp keeps whole minutes.
            {QDateTime(QDate(1890, 6, 1), QTime(9, 15, 2)), "1890-06-01T09:15:02+01:34"},
        };
        ReportList list;
        list.open();
        for (const auto &row : rows)
            addEntry(list, row.first, "r.txt", "/r/Report/r.txt", "Detail");
        const QList<QByteArray> lines = listFileContent(list).split('\n');
        QCOMPARE(lines.size(), rows.size() + 2); // the header, and nothing after the last CR LF
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QByteArray line = lines.at(i + 1);
            line.chop(1); // CR
            QCOMPARE(line.mid(line.lastIndexOf('\t') + 1), rows.at(i).second);
            QCOMPARE(stamp(rows.at(i).first), rows.at(i).second);
        }
        // Read back where they were written, every value is the one saved.
        ReportList again;
        loadListContent(again, listFileContent(list), QStringLiteral("fmList.txt"));
        QCOMPARE(again.entries(), list.entries());
    }

    // A program that does not know the stamp column reads the regional text
    // beside it: under the locale that wrote the file, everything.
    void stampedFileReadsWithoutTheStamp()
    {
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        ReportList written;
        written.open();
        const QDateTime when(QDate(2026, 12, 16), QTime(14, 9, 5));
        addEntry(written, when, "r.txt", "/r/Report/r.txt", "Detail");
        QByteArray content = listFileContent(written);
        content.replace("cDateTimeISO", "SomethingElse"); // an unknown column, as before
        ReportList back;
        loadListContent(back, content, "fmList.txt");
        QLocale::setDefault(QLocale::c());
        QCOMPARE(back.count(), 1);
        QCOMPARE(back.entry(0).cDateTime, when);
    }

    // Dates no locale reads (lost to the code page, or garbage) keep their
    // entry: the text shows as it was read and is written back unchanged.
    void unreadableDatesKeepTheirEntry_data()
    {
        QTest::addColumn<QByteArray>("dateText");
        // ko_KR: morning and afternoon both became 0x1A 0x1A, the hour is unknown.
        QTest::newRow("ko_KR, AM/PM lost")
            << QByteArray("2026. 12. 16. \x1a\x1a 2\x1a 9\x1a 5\x1a");
        // ar_EG: its digits are not in the code page.
        QTest::newRow("ar_EG, digits lost")
            << QByteArray("\x1a\x1a\xfe/\x1a\x1a\xfe/\x1a\x1a\x1a\x1a \x1a:\x1a\x1a");
        QTest::newRow("not a date") << QByteArray("yesterday");
    }
    void unreadableDatesKeepTheirEntry()
    {
        QFETCH(QByteArray, dateText);
        const QByteArray file = kHeader + "4 Mar 2024 09:15:02\tbefore.txt\t\t\r\n" + dateText +
                                "\tkept.txt\t/r/kept.txt\tDetail\r\n\tafter.txt\t\t\r\n";
        ReportList list;
        loadListContent(list, file, "fmList.txt");
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.entry(1).Caption, QByteArray("kept.txt"));
        QVERIFY(!list.entry(1).cDateTime.isValid());
        QCOMPARE(list.index(1, ReportList::columnOf(cDateTime)).data().toString(),
                 CodePage::decode(dateText));
        QCOMPARE(list.entry(0).cDateTime, QDateTime(QDate(2024, 3, 4), QTime(9, 15, 2)));
        const QByteArray saved = listFileContent(list);
        QVERIFY2(saved.contains("\r\n" + dateText + "\tkept.txt\t/r/kept.txt\tDetail\t\r\n"),
                 saved.constData());
        ReportList again;
        loadListContent(again, saved, "fmList.txt");
        QCOMPARE(again.entries(), list.entries());
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("entries");
        const QString when = "2024-03-04T09:15:02";
        QTest::newRow("header alone") << kHeader << QStringList{};
        QTest::newRow("table order")
            << kHeader + "4 Mar 2024 09:15:02\ta.txt\t/r/Report/a.txt\tDetail\r\n"
                         "5 Mar 2024\tb.txt\t/r/Report/b.txt\tSummary\r\n"
            << QStringList{when + "|a.txt|/r/Report/a.txt|Detail",
                           "2024-03-05T00:00:00|b.txt|/r/Report/b.txt|Summary"};
        QTest::newRow("other order, letter case and an extra column")
            << QByteArray("STYPE\tFileName\tRemark\tcaption\tCDATETIME\r\n"
                          "Detail\t/r/Report/a.txt\tignored\ta.txt\t4 Mar 2024 09:15:02\r\n")
            << QStringList{when + "|a.txt|/r/Report/a.txt|Detail"};
        QTest::newRow("two-column header")
            << QByteArray("cDateTime\tCaption\r\n4 Mar 2024 09:15:02\tb.txt\r\n")
            << QStringList{when + "|b.txt||"};
        QTest::newRow("short line and empty line") << kHeader + "\tonly-caption.txt\r\n\r\n"
                                                   << QStringList{"|only-caption.txt||", "|||"};
        QTest::newRow("empty values are skipped") << kHeader + "\t\t/r/x.txt\t\r\n"
                                                  << QStringList{"||/r/x.txt|"};
        QTest::newRow("lone LF ends, last line without end")
            << QByteArray("cDateTime\tCaption\tFileName\tsType\n\ta.txt\n\tb.txt")
            << QStringList{"|a.txt||", "|b.txt||"};
        QTest::newRow("values cut to their width")
            << kHeader + "\t" + QByteArray(60, 'c') + "\t" + QByteArray(230, 'f') + "\t" +
                   QByteArray(25, 't') + "\r\n"
            << QStringList{"|" + QString(50, 'c') + "|" + QString(200, 'f') + "|" +
                           QString(20, 't')};
        QTest::newRow("8-bit bytes kept")
            << kHeader + "\t\xc1\xed\xe1\xf6\xef\xf1\xdc.txt\t\xd2\xff\tDetail\r\n"
            << QStringList{
                   QString::fromLatin1("|\xc1\xed\xe1\xf6\xef\xf1\xdc.txt|\xd2\xff|Detail")};
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, entries);
        ReportList list;
        loadListContent(list, file, "fmList.txt");
        QVERIFY(list.isOpen());
        QCOMPARE(entryTexts(list), entries);
        QCOMPARE(list.current(), entries.isEmpty() ? -1 : 0);
    }

    void loadNothingLeavesTable()
    {
        ReportList list;
        list.open();
        addEntry(list, {}, "kept.txt", "/r/kept.txt", "Detail");
        loadListContent(list, QByteArray(), "fmList.txt");
        QCOMPARE(entryTexts(list), QStringList{"|kept.txt|/r/kept.txt|Detail"});
        // Anything with a line drops what was there.
        loadListContent(list, "\r\n", "fmList.txt");
        QCOMPARE(list.count(), 0);
        QVERIFY(list.isOpen());
    }

    void loadErrors_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("more values than the header")
            << QByteArray("cDateTime\tCaption\r\n\tgood.txt\r\n\tbad.txt\textra\r\n"
                          "\tafter.txt\r\n")
            << "line 3: more values than the header names; the first 2 were read";
        QTest::newRow("two lines with more values: the first is named")
            << QByteArray("cDateTime\tCaption\r\n\tgood.txt\r\n\tbad.txt\textra\r\n"
                          "\tafter.txt\t\t\t\r\n")
            << "line 3: more values than the header names";
    }
    void loadErrors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        ReportList list;
        try {
            loadListContent(list, file, "fmList.txt");
            QFAIL("the bad line was accepted");
        } catch (const FileError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // Every entry stays, the odd one with the values the header names,
        // and the list is usable.
        QVERIFY(list.isOpen());
        QCOMPARE(entryTexts(list), (QStringList{"|good.txt||", "|bad.txt||", "|after.txt||"}));
    }

    void saveFormat()
    {
        ReportList list;
        list.open();
        QCOMPARE(listFileContent(list), kWrittenHeader);
        const QDateTime morning(QDate(2024, 3, 4), QTime(9, 15, 2));
        const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
        addEntry(list, morning, "a.txt", "/r/Report/a.txt", "Detail");
        addEntry(list, midnight, "b.txt", "/r/Report/b.txt", "Summary");
        addEntry(list, QDateTime(), "\xc1\xed\xe1.txt", "", "");
        QCOMPARE(listFileContent(list),
                 kWrittenHeader + "4 Mar 2024 09:15:02\ta.txt\t/r/Report/a.txt\tDetail\t" +
                     stamp(morning) + "\r\n5 Mar 2024\tb.txt\t/r/Report/b.txt\tSummary\t" +
                     stamp(midnight) + "\r\n\t\xc1\xed\xe1.txt\t\t\t\r\n");
        QVERIFY(stamp(morning).startsWith("2024-03-04T09:15:02"));
    }

    void savedInTableOrderAndReadsBack()
    {
        ReportList list;
        loadListContent(list,
                        "sType\tFileName\tExtra\tCaption\tcDateTime\r\n"
                        "Detail\t/r/a.txt\tzz\ta.txt\t4 Mar 2024 09:15:02\r\n"
                        "Summary\t/r/b.txt\t\tb.txt\t\r\n",
                        "fmList.txt");
        const QByteArray saved = listFileContent(list);
        QCOMPARE(saved, kWrittenHeader + "4 Mar 2024 09:15:02\ta.txt\t/r/a.txt\tDetail\t" +
                            stamp(QDateTime(QDate(2024, 3, 4), QTime(9, 15, 2))) +
                            "\r\n\tb.txt\t/r/b.txt\tSummary\t\r\n");
        ReportList again;
        loadListContent(again, saved, "fmList.txt");
        QCOMPARE(again.entries(), list.entries());
        QCOMPARE(listFileContent(again), saved);
    }

    void storedValuesFitTheFormat()
    {
        ReportList list;
        list.open();
        QVERIFY(list.append());
        // A TAB or line break would shift the columns of every later load.
        list.setText(FileName, "/r/odd\tname\r\nx.txt");
        list.setText(Caption, QString(70, 'n'));
        list.setText(sType, QString::fromUtf8("Σύνοψη"));
        QCOMPARE(list.bytes(FileName), QByteArray("/r/odd name  x.txt"));
        QCOMPARE(list.bytes(Caption), QByteArray(50, 'n'));
        QCOMPARE(list.bytes(sType), QByteArray("\xd3\xfd\xed\xef\xf8\xe7"));
        QCOMPARE(list.fieldText("STYPE"), QString::fromUtf8("Σύνοψη"));
    }

    void cursorOperations()
    {
        ReportList list;
        QVERIFY(!list.append()); // not open: nothing happens
        list.open();
        for (const char *c : {"one.txt", "Two.TXT", "ΤΡΙΑ.txt", "four.txt"}) {
            QVERIFY(list.append());
            list.setText(Caption, QString::fromUtf8(c)); // stored in the code page
            list.post();
        }
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.current(), 3);

        QVERIFY(list.findCaption("two.txt"));
        QCOMPARE(list.current(), 1);
        QVERIFY(list.findCaption(QString::fromUtf8("τρια.TXT")));
        QCOMPARE(list.current(), 2);
        QVERIFY(!list.findCaption("two")); // whole value only
        QCOMPARE(list.current(), 2);

        list.removeCurrent(); // the next entry becomes current
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.bytes(Caption), QByteArray("four.txt"));
        list.removeCurrent(); // the last one gone: the one before
        QCOMPARE(list.bytes(Caption), QByteArray("Two.TXT"));

        QStringList walked;
        list.first();
        while (!list.atEnd()) {
            walked << list.text(Caption);
            list.next();
        }
        QCOMPARE(walked, (QStringList{"one.txt", "Two.TXT"}));
        QCOMPARE(list.current(), 1);

        list.first();
        list.removeCurrent();
        list.removeCurrent();
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.current(), -1);
        list.first();
        QVERIFY(list.atEnd());
        list.removeCurrent(); // empty: nothing
        QCOMPARE(list.count(), 0);
    }

    void suspendedDisplayShowsOnlyTheEnd()
    {
        ReportList list;
        list.open();
        for (int i = 0; i < 5; ++i)
            addEntry(list, {}, QByteArray::number(i), "", "");
        QSignalSpy moved(&list, &ReportList::currentMoved);
        list.suspendDisplay();
        list.first();
        while (!list.atEnd())
            list.next();
        list.first();
        QCOMPARE(moved.count(), 0);
        list.resumeDisplay();
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.first().first().toInt(), 0);
    }

    void addReportEntryReplacesIgnoringCase()
    {
        ReportListStore listStore;
        listStore.openList();
        const QDateTime t1(QDate(2024, 3, 4), QTime(9, 0, 1));
        const QDateTime t2(QDate(2024, 3, 4), QTime(10, 0, 2));
        const QDateTime t3(QDate(2024, 3, 4), QTime(11, 0, 3));
        listStore.addReportEntry(reportDir() + "Shop_1_9.txt", "Detail", t1);
        listStore.addReportEntry(reportDir() + "other.txt", "Summary", t2);
        listStore.addReportEntry(reportDir() + "SHOP_1_9.TXT", "Summary", t3);
        QCOMPARE(
            entryTexts(*listStore.reportList),
            (QStringList{"2024-03-04T10:00:02|other.txt|" + storedReportDir() + "other.txt|Summary",
                         "2024-03-04T11:00:03|SHOP_1_9.TXT|" + storedReportDir() +
                             "SHOP_1_9.TXT|Summary"}));
        QCOMPARE(listStore.reportList->current(), 1);

        // A name longer than the Caption field is not found again: a second entry.
        const QString longName = QString(55, 'x') + ".txt";
        listStore.addReportEntry(reportDir() + longName, "Detail", t1);
        listStore.addReportEntry(reportDir() + longName, "Detail", t2);
        QCOMPARE(listStore.reportList->count(), 4);
        QCOMPARE(listStore.reportList->entry(3).Caption, QByteArray(50, 'x'));
    }

    // A program folder copied elsewhere: the stored paths name the old
    // place, and the reports are found in this Report folder by name.
    void movedFolderFindsReportsHere_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("hereToo");  // a file of that name in this Report folder
        QTest::addColumn<QString>("found"); // "here", "stored"
        QTest::newRow("moved, file here")
            << QByteArray("/old/place/Report/a_1_3.txt") << true << "here";
        QTest::newRow("from Windows, file here")
            << QByteArray("C:\\Korvel\\Report\\a_1_3.txt") << true << "here";
        QTest::newRow("moved, file nowhere")
            << QByteArray("/old/place/Report/a_1_3.txt") << false << "stored";
    }
    void movedFolderFindsReportsHere()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, hereToo);
        QFETCH(QString, found);
        QVERIFY(QDir().mkpath(reportDir()));
        if (hereToo)
            writeFile(reportDir() + "a_1_3.txt", "report\r\n");
        const QString path = ReportListStore::pathOf(stored);
        QCOMPARE(path, found == "here" ? reportDir() + "a_1_3.txt" : QString::fromLatin1(stored));
        // A stored path that is there wins over a file of the same name here.
        const QString elsewhere = m_dir->path() + "/elsewhere/a_1_3.txt";
        writeFile(elsewhere, "other\r\n");
        QCOMPARE(ReportListStore::pathOf(elsewhere.toLocal8Bit()), elsewhere);
    }

    void startWithoutListFile()
    {
        {
            ReportListStore listStore;
            listStore.openList();
            QVERIFY(QFileInfo(dataDir()).isDir());
            QVERIFY(QFileInfo(reportDir()).isDir());
            QVERIFY(listStore.reportList->isOpen());
            QCOMPARE(listStore.reportList->count(), 0);
            QVERIFY(!QFile::exists(ReportListStore::listFilePath()));
        }
        QCOMPARE(readFile(ReportListStore::listFilePath()), kWrittenHeader);
    }

    void startWithEmptyListFile()
    {
        QVERIFY(QDir().mkpath(dataDir()));
        writeFile(ReportListStore::listFilePath(), QByteArray());
        {
            ReportListStore listStore;
            listStore.openList();
            QVERIFY(listStore.reportList->isOpen());
            QCOMPARE(listStore.reportList->count(), 0);
        }
        QCOMPARE(readFile(ReportListStore::listFilePath()), kWrittenHeader);
    }

    void directoriesThatCannotBeMade_data()
    {
        QTest::addColumn<QString>("blocker"); // a plain file where the folder should go
        QTest::addColumn<QString>("message");
        // The message names the folder and the system's reason.
        QTest::newRow("data")
            << "data"
            << "Cannot create data directory %1: a file of that name is in the way";
        QTest::newRow("Report")
            << "Report"
            << "Cannot create Report directory %1: a file of that name is in the way";
#ifndef Q_OS_WIN
        // A link to itself: not "does not exist".
        QTest::newRow("data, a link loop")
            << "data loop"
            << "Cannot create data directory %1: Too many levels of symbolic links";
#endif
    }
    void directoriesThatCannotBeMade()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, message);
        const QByteArray oldList = kHeader + "\told.txt\t\t\r\n";
        if (blocker == "Report") {
            QVERIFY(QDir().mkpath(dataDir()));
            writeFile(ReportListStore::listFilePath(), oldList);
        }
        const bool loop = blocker.endsWith(" loop");
        if (loop) {
            blocker.chop(5);
            QVERIFY(QFile::link(appDir() + blocker, appDir() + blocker));
        } else {
            writeFile(appDir() + blocker, "not a folder");
        }
        auto *listStore = new ReportListStore;
        QSignalSpy said(listStore, &ReportListStore::listError);
        QVERIFY(!listStore->openList());
        QCOMPARE(saidTexts(said),
                 QStringList{message.arg(QDir::toNativeSeparators(appDir() + blocker + '/'))});
        QVERIFY(!listStore->reportList->isOpen());
        QCOMPARE(listStore->reportList->count(), 0);
        // No list: the report is not listed, and that is said.
        QVERIFY(!listStore->addReportEntry(reportDir() + "new.txt", "Detail"));
        QCOMPARE(said.size(), 2);
        QCOMPARE(said.at(1).at(0).toString(),
                 QDir::toNativeSeparators(reportDir() + "new.txt") +
                     " was saved but is not in the report list: the list could not be opened.");
        QCOMPARE(listStore->reportList->count(), 0);
        delete listStore;
        // A list never opened is never written, and its end says nothing more.
        QCOMPARE(said.size(), 2);
        if (blocker == "Report")
            QCOMPARE(readFile(ReportListStore::listFilePath()), oldList);
        else if (!loop)
            QCOMPARE(readFile(appDir() + "data"), QByteArray("not a folder"));
    }

    void listFileFollowsEveryChange()
    {
        ReportListStore listStore;
        listStore.openList();
        listStore.addReportEntry(reportDir() + "a.txt", "Detail",
                                 QDateTime(QDate(2024, 3, 4), QTime(9, 15, 2)));
        // Written at once, not only at exit: a crash now keeps the entry.
        QCOMPARE(readFile(ReportListStore::listFilePath()),
                 kWrittenHeader + "4 Mar 2024 09:15:02\ta.txt\t" + storedReportDir().toLocal8Bit() +
                     "a.txt\tDetail\t" + stamp(QDateTime(QDate(2024, 3, 4), QTime(9, 15, 2))) +
                     "\r\n");
        listStore.reportList->removeCurrent();
        QCOMPARE(readFile(ReportListStore::listFilePath()), kWrittenHeader);
    }

    void badListFileIsKept()
    {
        QVERIFY(QDir().mkpath(dataDir()));
        const QByteArray bad =
            kHeader + "\tfirst.txt\t\t\r\n\tsecond.txt\t\t\t\textra\r\n\tthird.txt\t\t\r\n";
        writeFile(ReportListStore::listFilePath(), bad);
        ReportListStore listStore;
        QSignalSpy said(&listStore, &ReportListStore::listError);
        QVERIFY2(!listStore.openList(), "a bad line was accepted");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).at(0).toString().contains("fmList.txt.bad"),
                 qPrintable(said.at(0).at(0).toString()));
        QVERIFY(listStore.reportList->isOpen());
        QCOMPARE(entryTexts(*listStore.reportList),
                 (QStringList{"|first.txt||", "|second.txt||", "|third.txt||"}));
        // The next write replaces the list; the file as it was is still on disc.
        QVERIFY(listStore.addReportEntry(reportDir() + "new.txt", "Detail"));
        QCOMPARE(readFile(ReportListStore::listFilePath() + ".bad"), bad);
        QCOMPARE(said.size(), 1);
    }

    // A line with a TAB too many among ten: the message names it, and a
    // Delete writes every other entry back, the odd one included.
    void oddLineLosesNoEntryOnDelete()
    {
        QVERIFY(QDir().mkpath(dataDir()));
        QByteArray list = kHeader;
        for (int i = 0; i < 10; ++i)
            list += "\tentry" + QByteArray::number(i) + ".txt\t/r/entry" + QByteArray::number(i) +
                    ".txt\tDetail" + (i == 4 ? "\t\textra" : "") + "\r\n";
        writeFile(ReportListStore::listFilePath(), list);
        ReportListStore listStore;
        QSignalSpy said(&listStore, &ReportListStore::listError);
        QVERIFY2(!listStore.openList(), "the odd line was not said");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).at(0).toString().contains("line 6: more values than the header names"),
                 qPrintable(said.at(0).at(0).toString()));
        QCOMPARE(listStore.reportList->count(), 10);
        QVERIFY(listStore.reportList->findCaption("entry1.txt"));
        listStore.reportList->removeCurrent();
        const QByteArray written = readFile(ReportListStore::listFilePath());
        QCOMPARE(written.count("\r\n"), 10); // the header and nine entries
        QVERIFY(!written.contains("\tentry1.txt\t"));
        for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
            const QByteArray line = "\tentry" + QByteArray::number(i) + ".txt\t/r/entry" +
                                    QByteArray::number(i) + ".txt\tDetail\t";
            QVERIFY2(written.contains(line), line.constData());
        }
    }

    // Each incident keeps its own copy; the same bad file is kept once.
    void everyBadCopyIsKept()
    {
        QVERIFY(QDir().mkpath(dataDir()));
        const QByteArray first = kHeader + "\tone.txt\t\t\r\n\tlost1.txt\t\t\t\tx\r\n";
        const QByteArray second = kHeader + "\ttwo.txt\t\t\r\n\tlost2.txt\t\t\t\tx\r\n";
        const auto start = [](const QString &keptAs) {
            ReportListStore listStore;
            QSignalSpy said(&listStore, &ReportListStore::listError);
            QVERIFY2(!listStore.openList(), "a bad line was accepted");
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.at(0).at(0).toString().endsWith(keptAs + "."),
                     qPrintable(said.at(0).at(0).toString()));
            listStore.addReportEntry(reportDir() + "new.txt", "Detail");
        };
        writeFile(ReportListStore::listFilePath(), first);
        start("fmList.txt.bad");
        writeFile(ReportListStore::listFilePath(), second);
        start("fmList.txt.bad2");
        writeFile(ReportListStore::listFilePath(), first);
        start("fmList.txt.bad");
        QCOMPARE(readFile(ReportListStore::listFilePath() + ".bad"), first);
        QCOMPARE(readFile(ReportListStore::listFilePath() + ".bad2"), second);
        QVERIFY(!QFile::exists(ReportListStore::listFilePath() + ".bad3"));
    }

    // A run that changed nothing leaves even a bad list as it is: the
    // entries after the bad line stay in the file.
    void unchangedRunDoesNotRewrite()
    {
        QVERIFY(QDir().mkpath(dataDir()));
        const QByteArray bad =
            kHeader + "\tfirst.txt\t\t\r\n\tsecond.txt\t\t\t\textra\r\n\tthird.txt\t\t\r\n";
        writeFile(ReportListStore::listFilePath(), bad);
        auto *listStore = new ReportListStore;
        QSignalSpy said(listStore, &ReportListStore::listError);
        QVERIFY(!listStore->openList());
        QCOMPARE(listStore->reportList->count(), 3);
        delete listStore;
        QCOMPARE(readFile(ReportListStore::listFilePath()), bad);
        QCOMPARE(said.size(), 1); // the bad line, said once
    }

    // A huge value in the date field: the message quotes a short prefix.
    void hugeBadValueGivesShortMessage()
    {
        QVERIFY(QDir().mkpath(dataDir()));
        writeFile(ReportListStore::listFilePath(),
                  kHeader + QByteArray(10 * 1024 * 1024, '7') + "\tbig.txt\t\t\r\n");
        ReportListStore listStore;
        QSignalSpy said(&listStore, &ReportListStore::listError);
        QVERIFY2(!listStore.openList(), "a bad line was accepted");
        QCOMPARE(said.size(), 1);
        const QString m = said.at(0).at(0).toString();
        QVERIFY2(m.size() < 200 + ReportListStore::listFilePath().size() * 2,
                 qPrintable(m.left(300)));
        QVERIFY2(m.contains("'" + QString(kQuoteChars, '7') + QChar(0x2026) + "'"), qPrintable(m));
        // The entry itself stays, its date cut to what a date could be.
        QCOMPARE(listStore.reportList->count(), 1);
        QCOMPARE(listStore.reportList->entry(0).dateText, QByteArray(kLongestListDateTime, '7'));
    }

    void failedListWriteIsShownAndKeepsOldFile()
    {
#ifdef FM_HAVE_WRITE_LIMIT
        ReportListStore listStore;
        listStore.openList();
        for (int i = 0; i < 50; ++i)
            listStore.addReportEntry(reportDir() + QString("report_%1.txt").arg(i), "Detail");
        const QByteArray before = readFile(ReportListStore::listFilePath());
        QVERIFY(before.size() > 2048);
        QSignalSpy said(&listStore, &ReportListStore::listError);
        {
            WriteLimit limit(before.size() - 100);
            QVERIFY(limit.ok());
            QVERIFY(!listStore.addReportEntry(reportDir() + "one_more.txt", "Detail"));
        }
        QCOMPARE(readFile(ReportListStore::listFilePath()), before);
        QCOMPARE(said.size(), 1);
        const QString text = said.at(0).at(0).toString();
        QVERIFY2(text.contains("fmList.txt"), qPrintable(text));
        // Said as what it is for the report: on disc, not listed.
        QVERIFY2(text.contains("one_more.txt was saved but is not in the report list"),
                 qPrintable(text));
        QCOMPARE(listStore.reportList->count(), 51); // the list itself keeps the entry
#else
        QSKIP("needs RLIMIT_FSIZE");
#endif
    }

    void writeAtExitFailureIsShown()
    {
        auto *listStore = new ReportListStore;
        QSignalSpy said(listStore, &ReportListStore::listError);
        QVERIFY(listStore->openList());
        // A folder where the list file goes: the write fails on every
        // system (Windows keeps a watched data folder from going).
        QFile::remove(ReportListStore::listFilePath());
        QVERIFY(QDir().mkdir(ReportListStore::listFilePath()));
        delete listStore;
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).at(0).toString().contains("fmList.txt"),
                 qPrintable(said.at(0).at(0).toString()));
    }

    // A change made through the table (the grid's Delete) that cannot be
    // written is said once, to the owner: the write at the end, failing the
    // same way, does not say it again; a new failure is said again.
    void failedChangeThroughTheTableIsSaidOnce()
    {
        auto *listStore = new ReportListStore;
        QVERIFY(listStore->openList());
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(listStore->addReportEntry(reportDir() + name, "Detail"));
        QSignalSpy said(listStore, &ReportListStore::listError);
        QFile::remove(ReportListStore::listFilePath());
        QVERIFY(QDir().mkdir(ReportListStore::listFilePath()));
        QVERIFY(listStore->reportList->findCaption("a.txt"));
        listStore->reportList->removeCurrent();
        QCOMPARE(said.size(), 1);
        const QString first = said.at(0).at(0).toString();
        QVERIFY2(first.contains("fmList.txt"), qPrintable(first));
        // Another change failing the same way: the operator hears of it too.
        QVERIFY(listStore->reportList->findCaption("b.txt"));
        listStore->reportList->removeCurrent();
        QCOMPARE(saidTexts(said), (QStringList{first, first}));
        delete listStore;
        QCOMPARE(said.size(), 2);
    }

    // A lock file left by a program that is gone is taken over at once, not
    // after Qt's 30 s: the wait here is shorter than that.
    void lockLeftBehindIsTaken_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("empty, just made") << "empty";
        QTest::newRow("empty, left 20 s ago") << "empty old";
#ifdef Q_OS_UNIX
        QTest::newRow("naming an ended process") << "ended"; // the child is true(1)
#endif
    }
    void lockLeftBehindIsTaken()
    {
        QFETCH(QString, left);
        ReportListStore listStore;
        listStore.openList();
        const QString lockPath = ReportListStore::listFilePath() + ".lock";
        QByteArray content;
        if (left == "ended") {
            // The form QLockFile writes, with a process id nobody has.
            QLockFile mine(lockPath);
            QVERIFY(mine.tryLock(0));
            content = readFile(lockPath);
            mine.unlock();
            content = QByteArray::number(endedProcessId()) + content.mid(content.indexOf('\n'));
        }
        writeFile(lockPath, content);
        if (left == "empty old")
            makeOld(lockPath, 20); // younger than QLockFile's own 30 s

        LockWait wait(15000);
        QSignalSpy said(&listStore, &ReportListStore::listError);
        QVERIFY(listStore.addReportEntry(reportDir() + "after.txt", "Detail"));
        QVERIFY(readFile(ReportListStore::listFilePath()).contains("after.txt"));
        QVERIFY(!QFileInfo::exists(lockPath)); // taken, then let go
        QVERIFY2(said.isEmpty(), qPrintable(saidTexts(said).join('\n')));
    }

    // A lock a live program holds is waited for, then the change fails and
    // says so; an empty lock file is not taken while its maker still holds it.
    void heldLockIsWaitedFor_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("a program's lock") << "qt";
        // Its maker between making it and taking hold of it (a busy machine).
        QTest::newRow("empty, a moment old") << "empty new";
#ifdef Q_OS_UNIX
        QTest::newRow("empty, its maker alive") << "empty held";
#endif
    }
    void heldLockIsWaitedFor()
    {
        QFETCH(QString, holder);
        ReportListStore listStore;
        listStore.openList();
        listStore.addReportEntry(reportDir() + "before.txt", "Detail");
        const QByteArray before = readFile(ReportListStore::listFilePath());
        const QString lockPath = ReportListStore::listFilePath() + ".lock";
        QLockFile held(lockPath);
        int heldFd = -1;
        Q_UNUSED(heldFd);
        if (holder == "qt") {
            QVERIFY(held.tryLock(0));
        } else if (holder == "empty new") {
            // Over a second old, to the millisecond: whole seconds would make it older.
            writeFile(lockPath, QByteArray());
            QFile made(lockPath);
            QVERIFY(made.open(QIODevice::ReadWrite));
            QVERIFY(made.setFileTime(QDateTime::currentDateTime().addMSecs(-1200),
                                     QFileDevice::FileModificationTime));
        } else {
#ifdef Q_OS_UNIX
            // As QLockFile holds its file between making it and writing its name.
            makeOld(writeFile(lockPath, QByteArray()), 3600);
            heldFd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(heldFd >= 0);
            QCOMPARE(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
#endif
        }

        QSignalSpy waiting(&listStore, &ReportListStore::waitingForList);
        LockWait wait(1500);
        QSignalSpy said(&listStore, &ReportListStore::listError);
        QVERIFY(!listStore.addReportEntry(reportDir() + "blocked.txt", "Detail"));
        QCOMPARE(said.size(), 1);
        const QString error = said.at(0).at(0).toString();
        QVERIFY2(error.contains("blocked.txt was saved but is not in the report list") &&
                     error.contains("another program holds") && error.contains("fmList.txt.lock"),
                 qPrintable(error));
        QCOMPARE(readFile(ReportListStore::listFilePath()), before);
        QVERIFY(QFileInfo::exists(lockPath));
        // The wait was announced, and its end.
        QCOMPARE(waiting.size(), 2);
        QCOMPARE(waiting.at(0).at(0).toBool(), true);
        QCOMPARE(waiting.at(1).at(0).toBool(), false);
#ifdef Q_OS_UNIX
        if (heldFd >= 0)
            ::close(heldFd);
#endif
        // A command that said so and ends keeps its word once the lock is
        // gone: its write at the end does not list the report after all.
        held.unlock();
        QFile::remove(lockPath);
        listStore.dropPendingChanges();
        QVERIFY(!listStore.reportList->findCaption("blocked.txt"));
        QVERIFY(listStore.saveList());
        QCOMPARE(readFile(ReportListStore::listFilePath()), before);
        QCOMPARE(said.size(), 1);
    }

    // A report is saved and listed in one step: a name the list holds in any
    // letter case, or a file of that name, is left alone unless replace is
    // asked for, and nothing of the refused save is left behind.
    void saveReportTakesTheNameOnce_data()
    {
        QTest::addColumn<QString>("there"); // "listed" (an entry, no file) or "file"
        QTest::addColumn<bool>("replace");
        QTest::newRow("listed in another case") << "listed" << false;
        QTest::newRow("a file, not listed") << "file" << false;
        QTest::newRow("listed, replace asked") << "listed" << true;
        QTest::newRow("a file, replace asked") << "file" << true;
    }
    void saveReportTakesTheNameOnce()
    {
        QFETCH(QString, there);
        QFETCH(bool, replace);
        ReportListStore listStore;
        listStore.openList();
        if (there == "listed")
            listStore.addReportEntry(reportDir() + "Jan_1_5.txt", "Summary");
        else
            writeFile(reportDir() + "JAN_1_5.txt", "old\r\n");
        const QByteArray listBefore = readFile(ReportListStore::listFilePath());
        QSignalSpy said(&listStore, &ReportListStore::listError);
        const ReportListStore::SavedReport saved =
            listStore.saveReport(reportDir() + "JAN_1_5.txt", "new\r\n", "Detail", replace);
        const QByteArray list = readFile(ReportListStore::listFilePath());
        if (replace) {
            QCOMPARE(saved.result, ReportListStore::SavedReport::Saved);
            QVERIFY(saved.listed);
            QVERIFY2(said.isEmpty(), qPrintable(saidTexts(said).join('\n')));
            QCOMPARE(readFile(reportDir() + "JAN_1_5.txt"), QByteArray("new\r\n"));
            QCOMPARE(list.count("\r\n"), 2); // the header and the one entry
            QVERIFY(list.contains("\tJAN_1_5.txt\t"));
            return;
        }
        QCOMPARE(saved.result, ReportListStore::SavedReport::Taken);
        QVERIFY2(saved.text.contains("JAN_1_5.txt"), qPrintable(saved.text));
        // The caller words the refusal: the list itself had no problem.
        QVERIFY2(said.isEmpty(), qPrintable(saidTexts(said).join('\n')));
        QCOMPARE(list, listBefore);
        // No temporary file or empty placeholder is left either.
        const QStringList files = QDir(reportDir()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, there == "file" ? QStringList{"JAN_1_5.txt"} : QStringList());
        if (there == "file")
            QCOMPARE(readFile(reportDir() + "JAN_1_5.txt"), QByteArray("old\r\n"));
    }

    // Cancel while another program holds the list: nothing is saved.
    void saveReportCancelledWhileWaiting()
    {
        ReportListStore listStore;
        listStore.openList();
        QLockFile held(ReportListStore::listFilePath() + ".lock");
        QVERIFY(held.tryLock(0));
        LockWait wait(60000);
        bool cancel = false;
        QTimer::singleShot(100, [&cancel] { cancel = true; });
        const ReportListStore::SavedReport saved = listStore.saveReport(
            reportDir() + "c_1_1.txt", "x\r\n", "Detail", false, [&cancel] { return cancel; });
        QCOMPARE(saved.result, ReportListStore::SavedReport::Cancelled);
        QVERIFY(!QFileInfo::exists(reportDir() + "c_1_1.txt"));
        held.unlock();
        listStore.saveList();
        QCOMPARE(readFile(ReportListStore::listFilePath()), kWrittenHeader);
    }

    // The wait runs the event loop: a timer of this thread (here the one that
    // lets the lock go; in the window, its painting) keeps running meanwhile.
    void waitForLockKeepsTheEventLoopRunning()
    {
        ReportListStore listStore;
        listStore.openList();
        QLockFile held(ReportListStore::listFilePath() + ".lock");
        QVERIFY(held.tryLock(0));
        QTimer::singleShot(100, [&held] { held.unlock(); });
        LockWait wait(15000);
        QVERIFY(listStore.addReportEntry(reportDir() + "later.txt", "Detail"));
        QVERIFY(readFile(ReportListStore::listFilePath()).contains("later.txt"));
    }

    void selectionFollowsTheGridModel()
    {
        ReportListStore listStore;
        listStore.openList();
        for (int i = 0; i < 4; ++i)
            listStore.addReportEntry(reportDir() + QString("r%1.txt").arg(i), "Detail");
        listStore.selection->select(listStore.reportList->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        listStore.selection->select(listStore.reportList->index(3, 1), QItemSelectionModel::Select);
        QVERIFY(!listStore.isSelected(0));
        QVERIFY(listStore.isSelected(1));
        QVERIFY(listStore.isSelected(3));
        listStore.reportList->setCurrent(1);
        QVERIFY(listStore.selected());
        // The grid's cursor and the list's current entry move together.
        QCOMPARE(listStore.selection->currentIndex().row(), 1);
        listStore.selection->setCurrentIndex(listStore.reportList->index(2, 0),
                                             QItemSelectionModel::NoUpdate);
        QCOMPARE(listStore.reportList->current(), 2);
        QVERIFY(!listStore.selected());
    }
};

QTEST_GUILESS_MAIN(TestReportList)
#include "tst_reportlist.moc"
