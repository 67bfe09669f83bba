/*
 * Tests the report window together with the list store behind it. Reports are written to the
 * report folder and listed in the store; opening one fills reportLines(), from which saving,
 * printing and the PDF take their text. The store also holds the current row and the selected
 * rows, and these differ: opening and deleting act on the current entry, burning on the selected
 * ones. File dialogs, the printer dialog and message boxes are not operated by hand: their answers
 * are queued before the command, and what was asked is read afterwards. The window passes uploads
 * and burning on as signals.
 */
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "reports/ReportPrint.h"
#include "reports/ReportWindow.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "widgets/FileDialogs.h"

#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace fm;

using Lines = QList<QByteArray>;

// Each case gets a fresh program folder, data module and window.
class TestReportWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The window works on this store through a plain pointer. Members are destroyed in reverse
    // order, so the window, declared below, goes before the store, and the folder goes last.
    std::unique_ptr<ReportListStore> m_listStore;
    std::unique_ptr<ReportWindow> m_form;

    // A listed report; its file is written unless told otherwise.
    QString addReport(const QString &name, const Lines &lines, bool writeFile = true)
    {
        // The name is joined on directly, so reportDir() has to end with a separator.
        const QString path = reportDir() + name;
        if (writeFile)
            writeReportText(path, lines);
        // The new entry also becomes the current one and is highlighted, as
        // newEntryIsCurrentAndSelected() checks. A case that needs another current row has to set
        // it after its last addReport().
        m_listStore->addReportEntry(path, QStringLiteral("Detail"));
        return path;
    }
    void selectRow(int row)
    {
        // Adds the row to the selection without clearing the others, as Ctrl+click does, and does
        // not move the current row. The Rows flag takes in every column, which selectedRows()
        // needs to count a row.
        m_listStore->selection->select(m_listStore->reportList->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void init()
    {
        QVERIFY(startFresh(m_dir));
        // The settings are shared by the whole program. Cases change the font size and the number
        // of print columns, so each one starts from the defaults.
        settings() = Settings();
        FileDialogs::clear();
        PrinterDialog::clear();
        m_listStore = std::make_unique<ReportListStore>();
        // As the program does: every list problem is a box.
        connect(m_listStore.get(), &ReportListStore::listError, m_listStore.get(),
                &Messages::error);
        // Opened after the connection above, so that a problem met while reading the list is shown
        // as well.
        m_listStore->openList();
        m_form = std::make_unique<ReportWindow>(m_listStore.get());
    }
    // Qt Test runs this even when the case failed, so texts changed by a case that stopped early
    // do not reach the next one.
    void cleanup()
    {
        resetTexts();
        // The window goes first, because it still points to the store and to its models.
        m_form.reset();
        m_listStore.reset();
    }

    void controlsAndLayout()
    {
        ReportWindow &f = *m_form;
        QCOMPARE(f.objectName(), QStringLiteral("fmfrm"));
        QCOMPARE(f.windowTitle(), QStringLiteral("FM Report"));
        // At this size the widths are 228 for the list, 4 for the splitter and 452 for the report.
        // Below 414 pixels of grids lie the 33 of the button panel.
        f.resize(684, 447);
        f.show();
        // Positions and widths are settled only once the window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&f));

        const struct
        {
            const char *name;
            const char *caption;
            // The left edge in the original layout. Buttons 88 wide with gaps of 3 fall at 5, 96,
            // 187, 278 and so on; the 97 of the second one is why a pixel of difference is allowed
            // below.
            int x;
        } buttons[] = {
            {"OpenBtn", "&Open", 5},
            {"btn1", "&Detail Report", 97},
            {"Button1", "&Summary Report", 187},
            {"Button2", "&As Save", 278},
            {"DeleteBtn", "De&lete", 369},
            {"PrintBtn", "&Print", 460},
            {"RurnBtn", "&Burn", 551},
        };
        QWidget *previous = nullptr;
        bool widened = false;
        for (const auto &b : buttons) {
            auto *button = f.findChild<QPushButton *>(QString::fromLatin1(b.name));
            QVERIFY2(button, b.name);
            QCOMPARE(button->text(), QString::fromLatin1(b.caption));
            QCOMPARE(button->parentWidget(), f.buttonPanel);
            // 88 x 27, unless the caption needs more in this font.
            QCOMPARE(button->height(), 27);
            QCOMPARE(button->width(), qMax(88, button->sizeHint().width()));
            if (!previous) {
                QCOMPARE(button->x(), 5);
            } else {
                // The focus chain has to follow the order on screen, so that Tab walks the buttons
                // from left to right.
                QCOMPARE(previous->nextInFocusChain(), button);
                // right() is the last pixel inside the button, x + width - 1. Adding 1 gives the
                // edge and 3 the gap.
                QCOMPARE(button->x(), previous->geometry().right() + 1 + 3);
            }
            // Where no caption before it needed more room, the original place.
            if (!widened)
                QVERIFY2(qAbs(button->x() - b.x) <= 1,
                         qPrintable(QString("%1 at x %2").arg(b.name).arg(button->x())));
            // Set after the position check, because a wide button shifts those to its right and
            // not itself.
            widened |= button->width() > 88;
            previous = button;
        }

        // listPanel (the list) on the left, 228 wide; the splitter 4 wide; the
        // report grid fills the rest; buttonPanel along the bottom, 33 high.
        QCOMPARE(f.buttonPanel->height(), 33);
        QCOMPARE(f.buttonPanel->geometry().bottom(), f.height() - 1);
        QCOMPARE(f.buttonPanel->width(), f.width());
        QCOMPARE(f.splitter->handleWidth(), 4);
        QCOMPARE(f.listPanel->width(), 228);
        QCOMPARE(f.listPanel->x(), 0);
        QCOMPARE(f.reportView->parentWidget(), f.splitter);
        QCOMPARE(f.reportListView->parentWidget(), f.listPanel);
        // Measured in the window's coordinates, since the grid's own position counts from the
        // splitter. Its right edge has to meet the window's.
        QCOMPARE(f.reportView->mapTo(&f, QPoint(f.reportView->width(), 0)).x(), f.width());
        QCOMPARE(f.splitter->height() + 33, f.height());
        QVERIFY(f.findChild<QSplitter *>("spl1"));
        QVERIFY(f.findChild<QTableView *>("ReportGrid"));
        QVERIFY(f.findChild<QTableView *>("dbgrd1"));
        QVERIFY(f.findChild<QFrame *>("pnl1"));
        QVERIFY(f.findChild<QFrame *>("pnl2"));

        // Resizing keeps the list's width; the report grid takes the change.
        f.resize(900, 600);
        // Lets the pending resize and layout events run before the width is read.
        QApplication::processEvents();
        QCOMPARE(f.listPanel->width(), 228);
    }

    void listGrid()
    {
        QTableView *g = m_form->reportListView;
        // The view uses the store's own model and selection model, not copies. A row picked in the
        // view is therefore picked in the store at once, and the other way round.
        QCOMPARE(g->model(), m_listStore->reportList);
        QCOMPARE(g->selectionModel(), m_listStore->selection);
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(g->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(g->showGrid());
        QHeaderView *h = g->horizontalHeader();
        QVERIFY(!h->isHidden());
        // The row indicator marks the current entry.
        QVERIFY(!g->verticalHeader()->isHidden());
        m_listStore->addReportEntry(reportDir() + "x.txt", "Detail");
        m_listStore->addReportEntry(reportDir() + "y.txt", "Detail");
        m_listStore->reportList->setCurrent(0);
        // The marker is header text supplied by the list: the current row gives a triangle, the
        // other row an empty text.
        QCOMPARE(m_listStore->reportList->headerData(0, Qt::Vertical).toString(),
                 QStringLiteral("\u25B8"));
        QCOMPARE(m_listStore->reportList->headerData(1, Qt::Vertical).toString(), QString());
        m_listStore->reportList->setCurrent(1);
        QCOMPARE(m_listStore->reportList->headerData(0, Qt::Vertical).toString(), QString());
        QCOMPARE(m_listStore->reportList->headerData(1, Qt::Vertical).toString(),
                 QStringLiteral("\u25B8"));
        // The view was never told to move. It follows because the list's current row and the
        // shared selection model are kept together.
        QCOMPARE(g->currentIndex().row(), 1);
        // Type, name, date-time; the file name is no column at all.
        QCOMPARE(g->model()->columnCount(), 3);
        // The entry's fields are not numbered like the columns, so each column is looked up
        // through columnOf().
        const int type = ReportList::columnOf(sType), name = ReportList::columnOf(Caption),
                  when = ReportList::columnOf(cDateTime);
        QCOMPARE(h->visualIndex(type), 0);
        QCOMPARE(h->visualIndex(name), 1);
        QCOMPARE(h->visualIndex(when), 2);
        QCOMPARE(h->sectionSize(type), 60);
        QCOMPARE(h->sectionSize(name), 100);
        QCOMPARE(h->sectionSize(when), 130);
        QCOMPARE(h->sectionResizeMode(type), QHeaderView::Interactive);

        // Titles come from burnWindowTexts 11-13 when the window is first shown.
        texts().burnWindowTexts[11] = QStringLiteral("Είδος");
        texts().burnWindowTexts[12] = QStringLiteral("Όνομα");
        m_form->show();
        QCOMPARE(m_listStore->reportList->headerData(type, Qt::Horizontal).toString(),
                 QStringLiteral("Είδος"));
        QCOMPARE(m_listStore->reportList->headerData(name, Qt::Horizontal).toString(),
                 QStringLiteral("Όνομα"));
        QCOMPARE(m_listStore->reportList->headerData(when, Qt::Horizontal).toString(),
                 QStringLiteral("DateTime"));

        // The date-time column shows the list's regional form.
        QLocale::setDefault(QLocale::c());
        m_listStore->addReportEntry(reportDir() + "a.txt", "Detail",
                                    QDateTime(QDate(2024, 3, 4), QTime(9, 15, 2)));
        // Two entries were added above, so this one is in row 2.
        QCOMPARE(m_listStore->reportList->index(2, when).data().toString(),
                 QStringLiteral("4 Mar 2024 09:15:02"));
        QLocale::setDefault(QLocale::system());
    }

    void reportGrid()
    {
        // Set after init() has built the window and before it is first shown. The size of 12 found
        // below proves that the setting is read at the show.
        settings().reportFontSize = 12;
        QTableView *g = m_form->reportView;
        QCOMPARE(g->model()->columnCount(), 1);
        QCOMPARE(g->model()->rowCount(), 1); // starts with one empty row
        QCOMPARE(g->columnWidth(0), 500);
        QCOMPARE(g->verticalHeader()->defaultSectionSize(), 20);
        QVERIFY(!g->showGrid());
        // The window is not shown yet, so isVisible() would be false anyway. isVisibleTo() tells
        // whether the header would appear along with the grid.
        QVERIFY(!g->horizontalHeader()->isVisibleTo(g));
        QVERIFY(!g->verticalHeader()->isVisibleTo(g));
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(g->palette().color(QPalette::Base),
                 QToolTip::palette().color(QPalette::ToolTipBase));
        QCOMPARE(g->font().family(), QStringLiteral("Courier New"));
        m_form->show();
        QCOMPARE(g->font().pointSize(), 12); // reportFontSize at the first show
        // QFontInfo describes the font really in use. Where Courier New is not installed, its
        // substitute must still have letters of one width, or the report's columns would not line
        // up.
        QVERIFY(QFontInfo(g->font()).fixedPitch());

        // A language file sets the cell in row 0.
        m_form->setReportViewCell(0, 0, QStringLiteral("Αναφορά"));
        // The lines are kept as bytes in the list's code page, one for each letter here, and not
        // as Unicode text.
        QCOMPARE(m_form->reportLines()->line(0), QByteArray("\xc1\xed\xe1\xf6\xef\xf1\xdc"));
    }

    // Follows a report through the window: read from a file, shown, and saved under another name,
    // without the list being touched.
    void openAndSave()
    {
        const QString source = m_dir->filePath("in.txt");
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Z:0001\n\n\xd6\xd0\xC1 24%\n"); // lone LF, one empty row, 8-bit bytes
        f.close();

        FileDialogs::setNextFileName(source);
        m_form->openButtonClicked();
        // The final line end does not open a fourth row, and the empty line in the middle is kept.
        // The bytes are stored as read.
        QCOMPARE(m_form->reportLines()->lines(), (Lines{"Z:0001", "", "\xd6\xd0\xC1 24%"}));
        QCOMPARE(m_listStore->reportList->count(), 0); // the list is not changed
        // Decoding happens when the cell is shown: in windows-1253 the bytes D6 D0 C1 are the
        // letters ΦΠΑ.
        QCOMPARE(m_form->reportView->model()->index(2, 0).data().toString(),
                 QStringLiteral("ΦΠΑ 24%"));

        // "As Save" to a name without any dot: ".txt" appended, CR LF after every line.
        FileDialogs::setNextFileName(m_dir->filePath("copy"));
        m_form->saveAsButtonClicked();
        // The file was read with bare LF and is written with CR LF, so saving brings the line ends
        // into one form whatever the source had.
        QCOMPARE(readFile(m_dir->filePath("copy.txt")),
                 QByteArray("Z:0001\r\n\r\n\xd6\xd0\xC1 24%\r\n"));
        QCOMPARE(m_listStore->reportList->count(), 0);

        // Cancelled dialogs change nothing.
        FileDialogs::setNextFileName(QString());
        // An empty file name stands for a dialog that was cancelled.
        m_form->openButtonClicked();
        FileDialogs::setNextFileName(QString());
        m_form->saveAsButtonClicked();
        QCOMPARE(m_form->reportLines()->count(), 3);
        QCOMPARE(Messages::shown().size(), 0);
    }

    // As Save asks before it replaces a file (the name as it is written, with
    // ".txt" appended), and names the listed report the file belongs to.
    void saveAsAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("existing"); // written before, empty: none
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");
        // Nothing exists under this name, so no question comes. The last column is true because
        // the file is written.
        QTest::newRow("new file") << QString() << false << "new.txt" << int(Messages::AnswerOk)
                                  << false << true;
        QTest::newRow("existing, cancelled")
            << "old.txt" << false << "old.txt" << int(Messages::AnswerCancel) << true << false;
        QTest::newRow("existing, replaced")
            << "old.txt" << false << "old.txt" << int(Messages::AnswerOk) << true << true;
        QTest::newRow("listed, cancelled") << "Jan_1_31.txt" << true << "Jan_1_31.txt"
                                           << int(Messages::AnswerCancel) << true << false;
        QTest::newRow("listed, replaced")
            << "Jan_1_31.txt" << true << "Jan_1_31.txt" << int(Messages::AnswerOk) << true << true;
        // The dialog gives "copy", which does not exist, but "copy.txt" does. The row fails if the
        // check is made before the extension is appended.
        QTest::newRow("'.txt' appended to an existing name")
            << "copy.txt" << false << "copy" << int(Messages::AnswerCancel) << true << false;
    }
    void saveAsAsksBeforeReplacing()
    {
        QFETCH(QString, existing);
        QFETCH(bool, listed);
        QFETCH(QString, chosen);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, replaced);
        // The file that may be replaced: in the row where ".txt" is appended, this is copy.txt and
        // not the chosen name.
        const QString target = reportDir() + (existing.isEmpty() ? chosen : existing);
        if (!existing.isEmpty()) {
            if (listed)
                addReport(existing, {"January"});
            else
                writeReportText(target, {"old"});
        }
        const QByteArray before = readFile(target);
        m_form->reportLines()->setLines({"on show"});

        FileDialogs::setNextFileName(reportDir() + chosen);
        // Queued in each row, also where no question is expected; the count of boxes below tells
        // whether one came.
        Messages::setNextAnswer(Messages::Answer(answer));
        m_form->saveAsButtonClicked();

        QCOMPARE(Messages::shown().size(), asked ? 1 : 0);
        if (asked) {
            const Messages::Shown q = Messages::shown().at(0);
            QCOMPARE(q.buttons, Messages::OkCancel);
            QVERIFY2(q.text.startsWith("File exists, replace it or not?"), qPrintable(q.text));
            // A listed report is named by its kind and caption, "Detail Jan_1_31.txt". Any other
            // file is named by its full path in the form the system uses.
            const QString named =
                listed ? QStringLiteral("Detail ") + existing : QDir::toNativeSeparators(target);
            QVERIFY2(q.text.contains(named), qPrintable(q.text));
        }
        // Either the single line on show, with its line end, or exactly the bytes that were there
        // before.
        QCOMPARE(readFile(target), replaced ? QByteArray("on show\r\n") : before);
    }

    // As Save onto a listed report replaces its entry: the kind of the report
    // on show (the entry's own when that is not known) and the time of the save.
    void saveAsOntoAListedReportDescribesIt_data()
    {
        QTest::addColumn<QString>("shownKind"); // empty: not known
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("listedKind");
        QTest::addColumn<bool>("restamped");
        // The entry starts as Detail, so a Summary saved over it is the row that shows the kind
        // being taken from the window.
        QTest::newRow("a summary over a detail")
            << "Summary" << int(Messages::AnswerOk) << QByteArray("Summary") << true;
        QTest::newRow("a detail over a detail")
            << "Detail" << int(Messages::AnswerOk) << QByteArray("Detail") << true;
        QTest::newRow("kind not known: the entry's kind, a new time")
            << QString() << int(Messages::AnswerOk) << QByteArray("Detail") << true;
        QTest::newRow("replace cancelled: the entry as it was")
            << "Summary" << int(Messages::AnswerCancel) << QByteArray("Detail") << false;
    }
    void saveAsOntoAListedReportDescribesIt()
    {
        QFETCH(QString, shownKind);
        QFETCH(int, answer);
        QFETCH(QByteArray, listedKind);
        QFETCH(bool, restamped);
        const QString path = reportDir() + "Jan_1_31.txt";
        writeReportText(path, {"January"});
        // A date well in the past, so that the time of any save made now compares as later.
        const QDateTime old(QDate(2020, 1, 31), QTime(12, 0));
        m_listStore->addReportEntry(path, QStringLiteral("Detail"), old);
        // Added last, so this entry is the current one. The entry to update has to be found by its
        // name and not by the current row.
        addReport("other.txt", {"other"});

        m_form->reportLines()->setLines({"on show"});
        // Set after the lines, which were put there directly and so bring no kind or name with
        // them.
        m_form->setShownReport(shownKind, QString());
        FileDialogs::setNextFileName(path);
        Messages::setNextAnswer(Messages::Answer(answer));
        m_form->saveAsButtonClicked();

        const ReportList *list = m_listStore->reportList;
        // The entry was replaced in place: saving over a listed report adds no second one.
        QCOMPARE(list->count(), 2);
        const int row = m_listStore->listedRow("Jan_1_31.txt");
        QVERIFY(row >= 0);
        QCOMPARE(list->entry(row).sType, listedKind);
        QCOMPARE(list->entry(row).cDateTime > old, restamped);
        // What the list file says after a restart, too.
        m_form.reset();
        m_listStore.reset();
        m_listStore = std::make_unique<ReportListStore>();
        m_listStore->openList();
        const int reread = m_listStore->listedRow("Jan_1_31.txt");
        // Read by a new store, so the kind comes from the list file and not from memory.
        QCOMPARE(m_listStore->reportList->entry(reread).sType, listedKind);
    }

    // The kind of a report on show comes along from where it was read.
    void shownKindFollowsTheLoadedReport()
    {
        const QString summary = reportDir() + "sum.txt";
        writeReportText(summary, {"sums"});
        m_listStore->addReportEntry(summary, QStringLiteral("Summary"));
        addReport("det.txt", {"details"});
        // findCaption() also makes the entry it finds the current one. Without it the double-click
        // would open det.txt, which was added last.
        QVERIFY(m_listStore->reportList->findCaption("sum.txt"));
        m_form->reportListDoubleClicked();
        QCOMPARE(m_form->shownKind(), QStringLiteral("Summary"));
        QCOMPARE(m_form->suggestedSaveName(), QStringLiteral("sum.txt"));
        const QString loose = m_dir->filePath("loose.txt");
        writeReportText(loose, {"loose"});
        FileDialogs::setNextFileName(loose);
        m_form->openButtonClicked();
        // A file picked in the dialog is not looked up in the list here, so its kind is unknown,
        // but its own name is still offered for saving.
        QCOMPARE(m_form->shownKind(), QString());
        QCOMPARE(m_form->suggestedSaveName(), QStringLiteral("loose.txt"));
    }

    // With no report on show, the commands that save or print say so and ask
    // nothing more (no file written, no printer dialog).
    void nothingOnShowIsNeitherSavedNorPrinted_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<int>("text");
        // Lines that hold nothing but blanks count as no report, however many there are.
        const Lines blank{"", "   "};
        QTest::newRow("As Save, new window")
            << "save" << Lines{""} << int(ReportWindowText::NoReportToSave);
        QTest::newRow("As Save, blank lines")
            << "save" << blank << int(ReportWindowText::NoReportToSave);
        QTest::newRow("Print") << "print" << blank << int(ReportWindowText::NoReportToPrint);
        QTest::newRow("Print Preview")
            << "preview" << blank << int(ReportWindowText::NoReportToPrint);
        QTest::newRow("Save as PDF") << "pdf" << blank << int(ReportWindowText::NoReportToPrint);
    }
    void nothingOnShowIsNeitherSavedNorPrinted()
    {
        QFETCH(QString, command);
        QFETCH(Lines, lines);
        QFETCH(int, text);
        m_form->reportLines()->setLines(lines);
        QVERIFY(!m_form->hasReport());
        // A name is queued although none should be asked for: a command that went on regardless
        // would then write a file, and the checks below would find it.
        FileDialogs::setNextFileName(m_dir->filePath("out"));
        if (command == "save")
            m_form->saveAsButton->click();
        else if (command == "print")
            m_form->printButton->click();
        else if (command == "preview")
            m_form->previewAction->trigger();
        else
            m_form->pdfAction->trigger();
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).icon, Messages::Information);
        QCOMPARE(Messages::shown().at(0).text, texts().reportWindowTexts[text]);
        QCOMPARE(PrinterDialog::shownCount(), 0);
        // The pattern catches "out" with any extension, whether .txt from As Save or .pdf from the
        // PDF command.
        QCOMPARE(QDir(m_dir->path()).entryList({"out*"}, QDir::Files), QStringList());
        // The queued file name was never asked for.
        QCOMPARE(FileDialogs::lastAsked().caption, QString());
    }

    // Print with no printer installed: no printer dialog; the PDF is offered.
    void printWithoutPrinterOffersPdf_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("yes: the PDF") << int(Messages::AnswerYes) << true;
        QTest::newRow("no: nothing") << int(Messages::AnswerNo) << false;
    }
    void printWithoutPrinterOffersPdf()
    {
        QFETCH(int, answer);
        QFETCH(bool, pdf);
        PrinterDialog::setPrinterInstalled(false);
        m_form->reportLines()->setLines({"Z:0001", "TOTAL"});
        Messages::setNextAnswer(Messages::Answer(answer));
        // Queued in both rows, so in the "no" row the missing PDF is due to the answer and not to
        // a cancelled file dialog.
        FileDialogs::setNextFileName(m_dir->filePath("instead"));
        m_form->printButton->click();
        QCOMPARE(PrinterDialog::shownCount(), 0);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).buttons, Messages::YesNo);
        QCOMPARE(Messages::shown().at(0).text,
                 texts().reportWindowTexts[ReportWindowText::NoPrinter]);
        // ".pdf" is appended to a chosen name that has no extension, as ".txt" is for As Save.
        QCOMPARE(QFile::exists(m_dir->filePath("instead.pdf")), pdf);
        if (pdf)
            QVERIFY(readFile(m_dir->filePath("instead.pdf")).startsWith("%PDF"));
    }

    // Open, As Save and Save as PDF start in the report folder, titled, with
    // a name to save under.
    void fileDialogsStartInTheReportFolder()
    {
        FileDialogs::setNextFileName(QString());
        m_form->openButtonClicked();
        QCOMPARE(FileDialogs::lastAsked().caption, QStringLiteral("Open report"));
        QCOMPARE(FileDialogs::lastAsked().dir, reportDir());

        // These lines come from no file, so the window has no name to offer and falls back to
        // "report.txt".
        m_form->reportLines()->setLines({"uploaded"});
        FileDialogs::setNextFileName(QString());
        m_form->saveAsButtonClicked();
        QCOMPARE(FileDialogs::lastAsked().caption, QStringLiteral("Save report as"));
        QCOMPARE(FileDialogs::lastAsked().dir, reportDir() + "report.txt");

        // The new entry is current, so the double-click opens it. The PDF is then offered under
        // the report's own name with the extension changed.
        addReport("Feb_1_28.txt", {"February"});
        m_form->reportListDoubleClicked();
        FileDialogs::setNextFileName(QString());
        m_form->pdfAction->trigger();
        QCOMPARE(FileDialogs::lastAsked().caption, QStringLiteral("Save report as PDF"));
        QCOMPARE(FileDialogs::lastAsked().dir, reportDir() + "Feb_1_28.pdf");
    }

    // The questions name the listed report in the language's words.
    void questionsSpeakTheLanguage()
    {
        texts().detailKindText = QStringLiteral("Αναλυτική");
        // The two places are filled in this order: the kind, then the file name.
        texts().reportWindowTexts[ReportWindowText::ListedReport] = QStringLiteral("Λίστα: %s %s");
        const QString path = addReport("Jan_1_31.txt", {"January"});
        // The report is named on a line of its own at the end of the question, which section()
        // with -1 cuts out.
        QCOMPARE(m_form->replaceQuestion(path).section('\n', -1),
                 QStringLiteral("Λίστα: Αναλυτική Jan_1_31.txt"));
        QVERIFY2(m_form->deleteQuestion().endsWith(QStringLiteral("Αναλυτική Jan_1_31.txt")),
                 qPrintable(m_form->deleteQuestion()));
        resetTexts();
    }

    // The empty report pane tells a new user what to do; a report hides it.
    void emptyPaneShowsAHint()
    {
        m_form->resize(684, 447);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(m_form->emptyHint->isVisible());
        QCOMPARE(m_form->emptyHint->text(), texts().reportWindowTexts[ReportWindowText::EmptyHint]);
        // The hint has to lie wholly inside the visible part of the grid at this window size.
        QVERIFY(m_form->reportView->viewport()->rect().contains(m_form->emptyHint->geometry()));
        m_form->reportLines()->setLines({"Z:0001"});
        QVERIFY(!m_form->emptyHint->isVisible());
        // clearReportView() keeps the rows and empties them, so the hint has to depend on the text
        // in them and not on their number.
        m_form->clearReportView();
        QVERIFY(m_form->emptyHint->isVisible());
        // A change to a single line has to hide the hint too, not just a whole new set of lines.
        m_form->reportLines()->setLine(0, "TOTAL");
        QVERIFY(!m_form->emptyHint->isVisible());
    }

    // The name and time columns are as wide as what they hold at the first show.
    void listColumnsFitTheirEntries()
    {
        // Longer than the 100 pixels the name column has by default, so the case fails if the
        // column is not widened.
        addReport("A_very_long_report_name_for_the_column_1_31.txt", {"x"});
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTableView *view = m_form->reportListView;
        for (int field : {Caption, cDateTime}) {
            const int column = ReportList::columnOf(field);
            const QString shown = view->model()->index(0, column).data().toString();
            // Strictly wider than the text, since a cell also needs its margins; at equal width
            // the end would be cut off.
            QVERIFY2(view->columnWidth(column) > view->fontMetrics().horizontalAdvance(shown),
                     qPrintable(shown));
        }
    }

    // The row header names a row by its number; the keys to the ends of the
    // list keep the cursor and the highlight on one row.
    void rowHeaderAndHighlightForScreenReaders()
    {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            addReport(name, {"r"});
        const ReportList *list = m_listStore->reportList;
        // Rows count from 0 and are read out from 1. The number comes under the accessible role,
        // while the visible header shows the marker.
        QCOMPARE(list->headerData(list->current(), Qt::Vertical, Qt::AccessibleTextRole).toString(),
                 QString::number(list->current() + 1));
        // Ctrl+Home and Ctrl+End, the keys to the first and the last entry,
        // move the highlight with the cursor.
        QTableView *view = m_form->reportListView;
        const auto highlighted = [this] {
            QList<int> rows;
            for (const QModelIndex &i : m_listStore->selection->selectedRows())
                rows << i.row();
            return rows;
        };
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        // The last entry added was current, so the key really moves the cursor from row 2 to row
        // 0.
        QCOMPARE(list->current(), 0);
        QCOMPARE(view->currentIndex().row(), 0);
        QCOMPARE(highlighted(), QList<int>{0});
        selectRow(1); // Ctrl+click: two rows
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(list->current(), 2);
        // Rows 0 and 1 were highlighted. The key has to drop both and leave the last row alone,
        // not add to them.
        QCOMPARE(highlighted(), QList<int>{2});
    }

    // Print Preview by keyboard: Tab reaches every tool button, each named by
    // its action; the tool bar fits unless the screen is too narrow, and its
    // overflow button is then named and reachable too. (Run at scale 2 as well.)
    void previewByKeyboard()
    {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer);
        // Applied before the dialog is shown, so the tool bar's size and the names are in place
        // when it is laid out.
        makePreviewKeyboardFriendly(preview);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        preview.activateWindow();
        // Key presses and focusWidget() work on the active window, so the case waits until the
        // preview is that window.
        QVERIFY(QTest::qWaitForWindowActive(&preview));

        QList<QToolButton *> buttons;
        for (QToolButton *b : preview.findChildren<QToolButton *>()) {
            if (b->isVisible() && b->isEnabled()) // paging back is off on the first page
                buttons << b;
        }
        // Guards the loops below, which would pass without checking anything if no button were
        // found.
        QVERIFY2(buttons.size() >= 5, qPrintable(QString::number(buttons.size())));
        QToolBar *bar = preview.findChild<QToolBar *>();
        QVERIFY(bar);
        // The name Qt itself gives to the button that opens the part of a tool bar that does not
        // fit.
        const QToolButton *more =
            bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        const int room = preview.screen()->availableGeometry().width() - 40;
        // Only where the bar fits the screen, with some pixels to spare for the frame, must the
        // overflow button stay away. On a narrower screen it may show, and is then checked with
        // the others.
        if (bar->sizeHint().width() + 20 <= room)
            QVERIFY(!more || !more->isVisible());
        for (QToolButton *b : std::as_const(buttons)) {
            QVERIFY2(b->focusPolicy() & Qt::TabFocus, qPrintable(b->objectName()));
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->toolTip()));
        }
        for (QWidget *field : preview.findChildren<QLineEdit *>())
            QVERIFY(!field->accessibleName().isEmpty());

        QSet<QWidget *> reached;
        // More presses than there are tool buttons, because the page and zoom fields take the
        // focus as well. The count leaves room for a full round.
        for (int i = 0; i < 3 * int(buttons.size()) + 10; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            reached << focus;
            // Sent to the widget that has the focus, as a real key would be, so each press starts
            // where the last one ended.
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        for (QToolButton *b : std::as_const(buttons))
            QVERIFY2(reached.contains(b), qPrintable(b->accessibleName()));
    }

    // A failed open or save shows one box and leaves the report on show as it was.
    void fileErrorsAreShownAndChangeNothing()
    {
        m_form->reportLines()->setLines({"shown", "report"});
        FileDialogs::setNextFileName(m_dir->filePath("missing.txt"));
        m_form->openButtonClicked();
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).icon, Messages::Critical);
        QVERIFY2(Messages::shown().at(0).text.contains("No such file or directory"),
                 qPrintable(Messages::shown().at(0).text));
        QCOMPARE(m_form->reportLines()->lines(), (Lines{"shown", "report"}));

        // The folder is missing, so the file cannot be created. The box has to name the file that
        // was not written.
        FileDialogs::setNextFileName(m_dir->filePath("no/such/folder/out.txt"));
        m_form->saveAsButtonClicked();
        QCOMPARE(Messages::shown().size(), 2);
        QVERIFY(Messages::shown().at(1).text.contains("out.txt"));
        QCOMPARE(m_form->reportLines()->lines(), (Lines{"shown", "report"}));

        // The load itself throws. The button's handler above turned the same failure into a box,
        // so code that calls loadReportText() directly has to catch FileError.
        QVERIFY_THROWS_EXCEPTION(FileError, m_form->loadReportText(m_dir->filePath("missing.txt")));
    }

    void loadZeroBytesLeavesOneEmptyRow()
    {
        m_form->reportLines()->setLines({"a", "b", "c"});
        const QString p = m_dir->filePath("empty.txt");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(m_form->loadReportText(p));
        // The grid keeps at least one row: three rows shrink to one empty one and not to none.
        QCOMPARE(m_form->reportLines()->lines(), Lines{""});
        // One empty row saves as one empty line.
        QVERIFY(m_form->saveReportText(m_dir->filePath("one-empty.txt")));
        QCOMPARE(readFile(m_dir->filePath("one-empty.txt")), QByteArray("\r\n"));
    }

    // Clearing empties the text and leaves the number of rows alone, so four lines become four
    // empty ones.
    void clearKeepsRows()
    {
        m_form->reportLines()->setLines({"a", "b", "c", "d"});
        m_form->clearReportView();
        QCOMPARE(m_form->reportLines()->lines(), (Lines{"", "", "", ""}));
    }

    void doubleClickOpensTheCurrentEntry()
    {
        m_form->reportListDoubleClicked(); // empty list: nothing
        QCOMPARE(m_form->reportLines()->lines(), Lines{""});

        addReport("first.txt", {"first report"});
        // Listed without a file, for the missing-file step below.
        addReport("gone.txt", {"never written"}, false);
        addReport("third.txt", {"third", "report"});
        m_listStore->reportList->setCurrent(0);
        m_form->reportListDoubleClicked();
        QCOMPARE(m_form->reportLines()->lines(), Lines{"first report"});

        // A listed report whose file is gone: the grid empties, and a box says
        // which file is missing and what to do.
        m_listStore->reportList->setCurrent(1);
        m_form->reportListDoubleClicked();
        // Nothing on show: the previous report under this entry would pass
        // for its content.
        QCOMPARE(m_form->reportLines()->lines(), Lines{""});
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().first().icon, Messages::Warning);
        QVERIFY2(Messages::shown().first().text.contains("gone.txt"),
                 qPrintable(Messages::shown().first().text));
        QVERIFY(Messages::shown().first().text.contains("Delete"));
        Messages::clear();

        // A real double-click on a row makes it current and opens it.
        m_form->resize(684, 447);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTableView *g = m_form->reportListView;
        // The middle of the name cell in row 2. The rectangle is right only after the window has
        // been shown and laid out.
        const QPoint at =
            g->visualRect(g->model()->index(2, ReportList::columnOf(Caption))).center();
        // A real double-click begins with a single one, which moves the current row here from 1 to
        // 2 before the report opens.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_listStore->reportList->current(), 2);
        QCOMPARE(m_form->reportLines()->lines(), (Lines{"third", "report"}));
    }

    void deleteAsksAndRemovesOnlyTheCurrentEntry()
    {
        m_form->deleteButtonClicked(); // empty list: no question
        QCOMPARE(Messages::shown().size(), 0);

        const QString a = addReport("a.txt", {"A"});
        addReport("b.txt", {"B"});
        addReport("c.txt", {"C"});
        m_form->reportLines()->setLines({"on show"});
        // All three are selected while row 0 is current. One deletion, of a.txt, shows that Delete
        // looks at the current row and not at the selection.
        selectRow(0);
        selectRow(1);
        selectRow(2);
        m_listStore->reportList->setCurrent(0);

        Messages::setNextAnswer(Messages::AnswerCancel);
        m_form->deleteButtonClicked();
        QCOMPARE(m_listStore->reportList->count(), 3);
        QCOMPARE(Messages::shown().size(), 1);
        const Messages::Shown q = Messages::shown().at(0);
        QCOMPARE(q.icon, Messages::Question); // asks, so a screen reader says so
        QCOMPARE(q.title, QStringLiteral("Information"));
        // The question, an empty line, then the kind and the name, so the operator sees which
        // entry would go.
        QCOMPARE(q.text, QStringLiteral("Delete Record?\n\nDetail a.txt"));
        QCOMPARE(q.buttons, Messages::OkCancel);

        Messages::setNextAnswer(Messages::AnswerOk);
        m_form->deleteButtonClicked();
        QCOMPARE(m_listStore->reportList->count(), 2);
        // The entries below move up, so b.txt is now row 0.
        QCOMPARE(m_listStore->reportList->entry(0).Caption, QByteArray("b.txt"));
        QVERIFY(QFile::exists(a)); // the report file stays
        QCOMPARE(m_form->reportLines()->lines(), Lines{"on show"});
        QVERIFY(
            !readFile(ReportListStore::listFilePath()).contains("a.txt")); // the list file follows
    }

    // A new report takes the row marker and the highlight together, so Delete
    // (which names it) and Burn act on the entry the operator sees picked.
    void newEntryIsCurrentAndSelected()
    {
        QStringList handed;
        connect(m_form.get(), &ReportWindow::burnRequested, this,
                [&](const QStringList &files) { handed = files; });
        addReport("a.txt", {"A"});
        addReport("b.txt", {"B"});
        m_listStore->reportList->setCurrent(0);
        m_listStore->selectOnlyCurrent();
        // Added while row 0 is current and highlighted, so both have to move for the checks below
        // to hold.
        const QString fresh = addReport("new.txt", {"N"}); // as an upload adds it
        QCOMPARE(m_listStore->reportList->current(), 2);
        QVERIFY(m_listStore->isSelected(2));
        QVERIFY(!m_listStore->isSelected(0));
        QCOMPARE(m_listStore->selection->currentIndex().row(), 2);

        // Cancelled on purpose: the question is enough to see which entry Delete means, and the
        // entry is still needed for burning.
        Messages::setNextAnswer(Messages::AnswerCancel);
        m_form->deleteButtonClicked();
        QVERIFY(Messages::shown().last().text.endsWith("new.txt"));
        m_form->burnButtonClicked();
        // One file alone: the earlier highlight on a.txt was dropped and not carried along.
        QCOMPARE(handed, QStringList{fresh});

        // After a deletion the marker and the highlight are on one entry again.
        m_listStore->reportList->setCurrent(1);
        Messages::setNextAnswer(Messages::AnswerOk);
        m_form->deleteButtonClicked();
        QCOMPARE(m_listStore->reportList->count(), 2);
        // Which row becomes current after a deletion is left open here. What counts is that the
        // same row is the one highlighted.
        const int now = m_listStore->reportList->current();
        QVERIFY(m_listStore->isSelected(now));
        QCOMPARE(m_listStore->selection->selectedRows().size(), 1);

        // A list read at start shows its current entry highlighted too.
        m_listStore->selection->clearSelection();
        m_listStore->openList();
        // Reading the list again replaces what the store held: there are still 2 entries and not
        // 4.
        QCOMPARE(m_listStore->reportList->count(), 2);
        QVERIFY(m_listStore->isSelected(m_listStore->reportList->current()));
        QCOMPARE(m_listStore->selection->selectedRows().size(), 1);
    }

    void burnHandsOverSelectedFilesInListOrder()
    {
        QStringList handed;
        int calls = 0;
        connect(m_form.get(), &ReportWindow::burnRequested, this, [&](const QStringList &files) {
            handed = files;
            ++calls;
        });
        const QString a = addReport("a.txt", {"A"});
        const QString gone = addReport("gone.txt", {"-"}, false);
        addReport("c.txt", {"C"});
        const QString d = addReport("d.txt", {"D"});
        // Selected out of order, with the missing file among them.
        selectRow(3);
        selectRow(1);
        selectRow(0);
        // Row 2 is current but not selected, so a window that burned the current entry as well
        // would hand over c.txt too.
        m_listStore->reportList->setCurrent(2);
        m_form->burnButtonClicked();
        QCOMPARE(calls, 1);
        // The missing one too: the burn window names it rather than leave
        // it out unsaid.
        QCOMPARE(handed, (QStringList{a, gone, d}));
        // The walk ends where the operator was, with the highlight untouched.
        QCOMPARE(m_listStore->reportList->current(), 2);
        QCOMPARE(m_listStore->selection->currentIndex().row(), 2);
        QVERIFY(m_listStore->isSelected(0) && m_listStore->isSelected(1) &&
                m_listStore->isSelected(3));
        QVERIFY(!m_listStore->isSelected(2));
        QCOMPARE(Messages::shown().size(), 0);

        // Nothing selected: the burn window still opens, with an empty list.
        m_listStore->selection->clearSelection();
        m_form->burnButtonClicked();
        // The signal comes once for each click, also with nothing to hand over.
        QCOMPARE(calls, 2);
        QCOMPARE(handed, QStringList{});
    }

    // Anyone who may write the program folder may edit the list: a listed
    // file outside the report folder (named there, or through a link in it)
    // is opened or burnt only when the operator says yes.
    void listedFileOutsideTheReportFolder_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("answer");
        QTest::newRow("named elsewhere, no") << false << int(Messages::AnswerNo);
        QTest::newRow("named elsewhere, yes") << false << int(Messages::AnswerYes);
        QTest::newRow("a link in the report folder, no") << true << int(Messages::AnswerNo);
    }
    void listedFileOutsideTheReportFolder()
    {
        QFETCH(bool, throughLink);
        QFETCH(int, answer);
        const bool yes = answer == Messages::AnswerYes;
        QStringList handed;
        connect(m_form.get(), &ReportWindow::burnRequested, this,
                [&](const QStringList &files) { handed = files; });
        // A second temporary folder, apart from the program folder, so its file lies outside the
        // report folder.
        QTemporaryDir home;
        const QString secret = writeFile(home.filePath("secret.tsv"), "alice's secret\r\n");
        const QString mine = addReport("mine.txt", {"mine"});
        const QString listed = throughLink ? reportDir() + "linked.txt" : secret;
        // The link's own path is inside the report folder. The question comes only if the link is
        // followed to the file it leads to.
        if (throughLink)
            QVERIFY(QFile::link(secret, listed));
        m_listStore->addReportEntry(listed, QStringLiteral("Detail"));
        QCOMPARE(m_listStore->reportList->count(), 2);

        // A check that fails in here returns from this lambda alone, so each caller looks at
        // currentTestFailed() and stops the test itself.
        const auto askedOnce = [&] {
            QCOMPARE(Messages::shown().size(), 1);
            const Messages::Shown q = Messages::shown().at(0);
            QCOMPARE(q.icon, Messages::Question);
            QCOMPARE(q.buttons, Messages::YesNo);
            QVERIFY2(q.text.contains(QDir::toNativeSeparators(listed)), qPrintable(q.text));
            // The question names the file outside and leaves out the one in the report folder.
            QVERIFY2(!q.text.contains(QDir::toNativeSeparators(mine)), qPrintable(q.text));
        };

        Messages::clear();
        Messages::setNextAnswer(Messages::Answer(answer));
        m_listStore->reportList->setCurrent(1);
        m_form->reportListDoubleClicked();
        askedOnce();
        if (QTest::currentTestFailed())
            return;
        // With "no" the file is not read, and the grid stays with its single empty row.
        QCOMPARE(m_form->reportLines()->lines(), yes ? Lines{"alice's secret"} : Lines{""});

        Messages::clear();
        Messages::setNextAnswer(Messages::Answer(answer));
        selectRow(0);
        selectRow(1);
        m_form->burnButtonClicked();
        askedOnce();
        if (QTest::currentTestFailed())
            return;
        // "No" leaves out the file in question and burning goes on with the rest, so the signal
        // still carries mine.txt.
        QCOMPARE(handed, yes ? (QStringList{mine, listed}) : QStringList{mine});

        // A file in the report folder is opened without a question.
        Messages::clear();
        m_listStore->reportList->setCurrent(0);
        m_form->reportListDoubleClicked();
        QCOMPARE(Messages::shown().size(), 0);
        QCOMPARE(m_form->reportLines()->lines(), Lines{"mine"});
    }

    // The list by keyboard alone: arrows pick, Enter opens, Delete asks and
    // deletes; Tab leaves the list for the report and the report for the
    // buttons, Shift+Tab comes back.
    void keyboardWalksTheList()
    {
        addReport("a.txt", {"A"});
        addReport("b.txt", {"B"});
        addReport("c.txt", {"C"});
        m_listStore->reportList->setCurrent(0);
        // Puts the highlight on row 0 as well, so the arrow key starts with the cursor and the
        // highlight together.
        m_listStore->selectOnlyCurrent();
        m_form->resize(684, 447);
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTableView *list = m_form->reportListView;
        list->setFocus(Qt::TabFocusReason);
        // The focus may arrive a little later than the call, so this repeats the comparison until
        // it holds or time runs out.
        QTRY_COMPARE(QApplication::focusWidget(), list);

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(m_listStore->reportList->current(), 1);
        QTest::keyClick(list, Qt::Key_Return);
        // Return opens the entry the arrow reached. In many item views it would start an edit or
        // do nothing.
        QCOMPARE(m_form->reportLines()->lines(), Lines{"B"});

        Messages::setNextAnswer(Messages::AnswerOk);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(Messages::shown().size(), 1);
        QVERIFY(Messages::shown().at(0).text.endsWith("b.txt"));
        QCOMPARE(m_listStore->reportList->count(), 2);

        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_form->reportView);
        QTest::keyClick(m_form->reportView, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_form->openButton);
        // Backtab is the key Qt reports for Shift+Tab, so that is what has to be sent with the
        // Shift modifier.
        QTest::keyClick(m_form->openButton, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), m_form->reportView);
        QTest::keyClick(m_form->reportView, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), list);
    }

    // Every Tab key leaves the list and the report forward or back: plain Tab
    // and Ctrl+Tab (which lists and text fields leave Tab to).
    void tabKeysLeaveTheGrids_data()
    {
        // The modifiers travel through the table as plain numbers and are turned back into flags
        // in the test. 0 means none.
        QTest::addColumn<int>("forward");
        QTest::addColumn<int>("backward");
        const int ctrl = int(Qt::ControlModifier), shift = int(Qt::ShiftModifier);
        QTest::newRow("Tab, Shift+Tab") << 0 << shift;
        QTest::newRow("Ctrl+Tab, Ctrl+Shift+Tab") << ctrl << (ctrl | shift);
    }
    void tabKeysLeaveTheGrids()
    {
        QFETCH(int, forward);
        QFETCH(int, backward);
        addReport("a.txt", {"A"});
        addReport("b.txt", {"B"});
        m_form->resize(684, 447);
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTableView *list = m_form->reportListView;
        list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        const auto fwd = Qt::KeyboardModifiers(forward);
        const auto back = Qt::KeyboardModifiers(backward);

        // A table view normally uses Tab to go from cell to cell. Here it has to leave the grid,
        // or a keyboard user would not get out of it.
        QTest::keyClick(list, Qt::Key_Tab, fwd);
        QCOMPARE(QApplication::focusWidget(), m_form->reportView);
        QTest::keyClick(m_form->reportView, Qt::Key_Tab, fwd);
        QCOMPARE(QApplication::focusWidget(), m_form->openButton);
        // A button takes only plain Shift+Tab back; the grids take either.
        QTest::keyClick(m_form->openButton, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), m_form->reportView);
        QTest::keyClick(m_form->reportView, Qt::Key_Backtab, back);
        QCOMPARE(QApplication::focusWidget(), list);
    }

    void uploadButtonsRequestTheirReports()
    {
        // The window does not fetch a report itself: a click ends in a signal, and the count of
        // signals is all there is to check.
        QSignalSpy detail(m_form.get(), &ReportWindow::detailReportRequested);
        QSignalSpy summary(m_form.get(), &ReportWindow::summaryReportRequested);
        QSignalSpy burn(m_form.get(), &ReportWindow::burnRequested);
        m_form->detailButton->click();
        m_form->summaryButton->click();
        m_form->summaryButton->click();
        QCOMPARE(detail.count(), 1);
        QCOMPARE(summary.count(), 2);
        QCOMPARE(burn.count(), 0);
    }

    void printing_data()
    {
        // The last two columns tell whether a document comes out and whether an error box is
        // shown. A cancelled dialog gives neither.
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("error");
        QTest::newRow("two columns") << 2 << true << true << false;
        QTest::newRow("dialog cancelled") << 2 << false << false << false;
        QTest::newRow("zero columns: error after the dialog, no job") << 0 << true << false << true;
        QTest::newRow("negative columns") << -1 << true << false << true;
    }
    void printing()
    {
        QFETCH(int, columns);
        QFETCH(bool, accept);
        QFETCH(bool, printed);
        QFETCH(bool, error);
        // Set after the window was built, so the button has to read the number at the click.
        settings().printColumns = columns;
        Lines lines;
        for (int i = 0; i < 300; ++i)
            lines.append("Z:" + QByteArray::number(i).rightJustified(4, '0') +
                         "        02/01/2024");
        m_form->reportLines()->setLines(lines);
        const QString pdf = m_dir->filePath("printed.pdf");
        // Called in place of the printer dialog: it points the printer to a PDF file, so no device
        // is needed, and returns what the operator would have chosen.
        PrinterDialog::setNextAnswer([&](QPrinter &p) {
            setUpPdfPrinter(p, pdf);
            return accept;
        });
        m_form->printButton->click();
        // The dialog comes up even when the number of columns is unusable, as the error is raised
        // after it.
        QCOMPARE(PrinterDialog::shownCount(), 1);
        // With 0 or -1 columns no file may appear, so the number has to be checked before the job
        // is started.
        QCOMPARE(QFile::exists(pdf), printed);
        if (printed)
            QVERIFY(readFile(pdf).startsWith("%PDF"));
        QCOMPARE(Messages::shown().size(), error ? 1 : 0);
        if (error)
            QCOMPARE(Messages::shown().at(0).icon, Messages::Critical);
    }

    void printErrorIsShown()
    {
        settings().printColumns = 2;
        PrinterDialog::setNextAnswer([&](QPrinter &p) {
            // The folder does not exist, so the output cannot be opened and the job fails after
            // the dialog was accepted.
            setUpPdfPrinter(p, m_dir->filePath("no/such/folder/x.pdf"));
            return true;
        });
        m_form->printReport(2);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().at(0).icon, Messages::Critical);
    }

    void saveAsPdf()
    {
        m_form->reportLines()->setLines({"Z:0001", "", "TOTAL"});
        // The name has no extension, and the PDF is found under report.pdf.
        FileDialogs::setNextFileName(m_dir->filePath("report"));
        m_form->pdfAction->trigger();
        QVERIFY(readFile(m_dir->filePath("report.pdf")).startsWith("%PDF"));
        QCOMPARE(Messages::shown().size(), 0);
    }

    // A report of 100000 lines has to load, scroll to its end and come back from a save unchanged.
    void largeReportLoads()
    {
        Lines lines;
        for (int i = 0; i < 100000; ++i)
            lines.append("L" + QByteArray::number(i).rightJustified(6, '0') + "  1.234,56");
        const QString p = m_dir->filePath("large.txt");
        writeReportText(p, lines);
        m_form->resize(684, 447);
        m_form->show();
        QVERIFY(m_form->loadReportText(p));
        QCOMPARE(m_form->reportLines()->count(), 100000);
        m_form->setReportViewRow(99999);
        QCOMPARE(m_form->reportView->currentIndex().row(), 99999);
        // Taken at half the height of the visible part, so the view really scrolled to the end.
        // rowAt() gives -1 where there is no row, which fails too.
        QVERIFY(m_form->reportView->rowAt(m_form->reportView->viewport()->height() / 2) > 99000);
        QVERIFY(m_form->saveReportText(m_dir->filePath("large-copy.txt")));
        // Equal byte for byte, so neither loading nor saving lost, added or changed a line.
        QCOMPARE(readFile(m_dir->filePath("large-copy.txt")), readFile(p));
    }
};

// Supplies main() with the application object the widgets need. The moc include after it holds the
// generated code for the class above.
QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
