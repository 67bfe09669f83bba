/*
 * Checks how report rows travel between memory and disk: splitting bytes into lines, completing a
 * path, writing and reading back, filling the grid model, and turning failures into FileError.
 * Most tests are table driven: Qt Test runs the slot ending in _data first, then the slot of the
 * same name once per table row, where QFETCH picks up that row's columns. The files lie in one
 * temporary folder that the slots share and that goes with the test object, so a file stays there
 * from one table row to the next.
 */
#include "base/FileError.h"
#include "store/ReportLines.h"
#include "store/ReportText.h"
#include "tests/common/TestFiles.h"
#include "tests/store/WriteLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace fm;

using Lines = QList<QByteArray>;

class TestReportText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // A line end closes a row instead of separating two, so "a\nb\n" gives two rows and no empty
    // third one.
    void splitLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << Lines{"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << Lines{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << Lines{"a", "b"};
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << Lines{"a", "b", "c", "d"};
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << Lines{"a", "b"};
        QTest::newRow("empty lines kept")
            << QByteArray("\r\n\r\nx\r\n\r\n") << Lines{"", "", "x", ""};
        QTest::newRow("one empty line") << QByteArray("\r\n") << Lines{""};
        // LF closes "a", and the CR after it is an end of its own, closing an empty row. Only CR
        // followed by LF counts as one end.
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
        // The first CR stands alone and closes "a"; the second pairs with the LF and closes one
        // empty row.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
        // No bytes give no rows here, while readReportText turns an empty file into one empty row
        // (see readsForeignLineEnds_data).
        QTest::newRow("nothing") << QByteArray() << Lines{};
        // The lengths must be given, because QByteArray would otherwise stop at the first NUL,
        // which is the very first byte: 4 bytes of content plus CR LF make 6.
        QTest::newRow("NUL and high bytes stay")
            << QByteArray("\x00\xd2\xff\xa5\r\n", 6) << Lines{QByteArray("\x00\xd2\xff\xa5", 4)};
    }
    void splitLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(Lines, lines);
        QCOMPARE(splitTextLines(content), lines);
    }

    void savePath_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no dot") << "/r/Report/shop_1_9"
                                << "/r/Report/shop_1_9.txt";
        // A dot anywhere in the path keeps it as given, even one in a folder's name, so this
        // report gets no .txt.
        QTest::newRow("dot in folder only") << "/r/v1.2/report"
                                            << "/r/v1.2/report";
        QTest::newRow("own extension") << "/r/report.dat"
                                       << "/r/report.dat";
        QTest::newRow("trailing dot") << "/r/report."
                                      << "/r/report.";
        QTest::newRow("hidden-style name") << "/r/.report"
                                           << "/r/.report";
    }
    void savePath()
    {
        QFETCH(QString, given);
        QFETCH(QString, saved);
        QCOMPARE(reportTextPath(given), saved);
    }

    // What is written is every row plus CR LF; what is read back is the same
    // rows, and writing them again gives the very same bytes.
    void roundTrip_data()
    {
        QTest::addColumn<Lines>("rows");
        QTest::addColumn<QByteArray>("file");
        QByteArray high;
        // CR and LF are left out because they would split the row on reading back; NUL has a table
        // row of its own below. That leaves 253 byte values.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                high.append(char(b));
        QTest::newRow("one empty row") << Lines{""} << QByteArray("\r\n");
        // Eight rows give eight CR LF pairs. The three empty rows after TOTAL must survive, so
        // trailing empty rows may not be trimmed.
        QTest::newRow("empty rows inside and at the end")
            << Lines{"", "Z:0001", "", "", "TOTAL", "", "", ""}
            << QByteArray("\r\nZ:0001\r\n\r\n\r\nTOTAL\r\n\r\n\r\n\r\n");
        QTest::newRow("every byte but CR and LF") << Lines{high, "x"} << high + "\r\nx\r\n";
        QTest::newRow("NUL byte") << Lines{QByteArray("a\0b", 3)} << QByteArray("a\0b\r\n", 5);
        QTest::newRow("trailing blanks")
            << Lines{"ABC   ", "   "} << QByteArray("ABC   \r\n   \r\n");
    }
    void roundTrip()
    {
        QFETCH(Lines, rows);
        QFETCH(QByteArray, file);
        // The path is the same for each table row, so from the second one on the first write also
        // replaces an existing, different report.
        const QString p = path("round.txt");
        writeReportText(p, rows);
        QCOMPARE(readFile(p), file);
        const Lines back = readReportText(p);
        QCOMPARE(back, rows);
        writeReportText(p, back);
        QCOMPARE(readFile(p), file);
    }

    void readsForeignLineEnds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Lines>("rows");
        QTest::newRow("lone LF") << QByteArray("Z:0001\n\nTOTAL\n") << Lines{"Z:0001", "", "TOTAL"};
        QTest::newRow("lone CR") << QByteArray("Z:0001\r\rTOTAL\r") << Lines{"Z:0001", "", "TOTAL"};
        QTest::newRow("no end at all") << QByteArray("Z:0001\r\nTOTAL") << Lines{"Z:0001", "TOTAL"};
        // A loaded report has at least one row, even from an empty file, which matches the single
        // row of a new ReportLines.
        QTest::newRow("zero bytes") << QByteArray() << Lines{""};
        QTest::newRow("lone LF only") << QByteArray("\n") << Lines{""};
    }
    void readsForeignLineEnds()
    {
        QFETCH(QByteArray, file);
        QFETCH(Lines, rows);
        const QString p = path("foreign.txt");
        writeFile(p, file);
        QCOMPARE(readReportText(p), rows);
    }

    void gridModelLoadReplacesEverything()
    {
        ReportLines grid;
        QCOMPARE(grid.count(), 1);
        // Three rows go in first, so that any left over after loading the empty file would show up
        // in the comparison.
        grid.setLines({"a", "b", "c"});
        const QString p = path("zero.txt");
        writeFile(p, QByteArray());
        grid.setLines(readReportText(p));
        QCOMPARE(grid.lines(), Lines{""});
        // clearReportView: texts go, the number of rows stays.
        grid.setLines({"a", "b", "c"});
        grid.clearText();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(grid.lines(), (Lines{"", "", ""}));
        // Text set through the model (a language file's cell) is encoded, not UTF-8.
        grid.setData(grid.index(0, 0), QStringLiteral("Αναφορά"), Qt::EditRole);
        // Seven Greek letters are stored as seven bytes, where UTF-8 would need fourteen; data()
        // must decode them back to the same text.
        QCOMPARE(grid.line(0), QByteArray("\xc1\xed\xe1\xf6\xef\xf1\xdc"));
        QCOMPARE(grid.data(grid.index(0, 0)).toString(), QStringLiteral("Αναφορά"));
    }

    void failuresCarryTheSystemMessage()
    {
        const QString missing = path("no-such-folder/report.txt");
        try {
            writeReportText(missing, {"x"});
            // QFAIL records the failure and ends the slot, so a call that throws nothing cannot
            // pass unnoticed.
            QFAIL("write into a missing folder succeeded");
        } catch (const FileError &e) {
            // The message shows the path with the platform's own separators, so the expected path
            // is converted before the search.
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(missing)),
                     qPrintable(e.message()));
#ifdef Q_OS_WIN
            // The system's own words, which differ between Windows and Wine.
            const QString systemText = qt_error_string(3); // ERROR_PATH_NOT_FOUND
#else
            const QString systemText = QStringLiteral("No such file or directory");
#endif
            QVERIFY2(e.message().contains(systemText), qPrintable(e.message()));
        }
        try {
            readReportText(path("absent.txt"));
            QFAIL("reading a missing file succeeded");
        } catch (const FileError &e) {
#ifdef Q_OS_WIN
            const QString systemText = qt_error_string(2); // ERROR_FILE_NOT_FOUND
#else
            const QString systemText = QStringLiteral("No such file or directory");
#endif
            QVERIFY2(e.message().contains(systemText), qPrintable(e.message()));
        }
        // For a folder only the exception's type is checked, not its wording.
        try {
            readReportText(m_dir.path());
            QFAIL("reading a folder succeeded");
        } catch (const FileError &) {
        }
    }

    // Open on a FIFO or a link to a device (planted in a shared Report folder)
    // is refused at once by name: it used to block for ever, or read until
    // memory ran out.
    void oddFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "it is a FIFO, not a regular file";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "it is a device, not a regular file";
    }
    void oddFilesAreRefused()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString p = path("odd-" + kind + ".txt");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0644), 0);
        else
            QVERIFY(QFile::link("/dev/zero", p));
        // Stays empty if nothing is thrown, and then the comparison at the end fails.
        QString said;
        try {
            // Nobody opens the FIFO for writing, so an ordinary blocking open would wait here, and
            // /dev/zero never reports an end of file. The refusal therefore has to come before any
            // such open or read.
            readReportText(p);
        } catch (const FileError &e) {
            said = e.message();
        }
        QCOMPARE(said, "Cannot open " + p + ": " + reason);
#else
        QSKIP("FIFOs and /dev/zero are Unix's");
#endif
    }

    // A write that fails part-way (the disc fills up) leaves the old file as it
    // was. Small files fail only when the buffer is flushed, large ones on the
    // way: both must be caught.
    void failedWriteLeavesOldFile_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("limit");
        // Each row written below is 24 characters plus CR LF, 26 bytes. Here 200 rows make 5200
        // bytes, over the limit of 1000 but small enough to wait in the buffer until the flush.
        QTest::newRow("fails in the final flush") << 200 << 1000;
        // 5000 rows are 130000 bytes, far beyond the limit of 16384, so the error comes with most
        // of the rows still to be written.
        QTest::newRow("fails while writing") << 5000 << 16 * 1024;
        // The first 16 KiB go through, the rest (less than 16 KiB) does not.
        QTest::newRow("fails in the last 16 KiB") << 1000 << 16 * 1024;
    }
    void failedWriteLeavesOldFile()
    {
#ifdef FM_HAVE_WRITE_LIMIT
        QFETCH(int, lines);
        QFETCH(int, limit);
        const QString p = path("old.txt");
        writeReportText(p, {"old report", "kept whole"});
        const QByteArray before = readFile(p);
        Lines big;
        for (int i = 0; i < lines; ++i)
            big.append(QByteArray("Z:0001        02/01/2024"));
        {
            // The limit must end with this block, because the last write of the test has to
            // succeed. The old report is written before it for the same reason.
            WriteLimit writeLimit(limit);
            QVERIFY(writeLimit.ok());
            QString message;
            try {
                writeReportText(p, big);
            } catch (const FileError &e) {
                message = e.message();
            }
            // The file system's reason every time, never "Unknown error".
            QCOMPARE(message, QStringLiteral("Cannot write %1: File too large").arg(p));
        }
        // Compared as raw bytes, so a truncated or partly overwritten report would show.
        QCOMPARE(readFile(p), before);
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({"old.txt*"}, QDir::Files | QDir::Hidden),
                 QStringList{"old.txt"});
        // And with room again the same write goes through.
        writeReportText(p, big);
        QCOMPARE(readReportText(p).size(), lines);
#else
        QSKIP("needs RLIMIT_FSIZE");
#endif
    }
};

// Runs without a GUI application, so no display is needed. The .moc include has to follow the
// class, since a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_GUILESS_MAIN(TestReportText)
#include "tst_reporttext.moc"
