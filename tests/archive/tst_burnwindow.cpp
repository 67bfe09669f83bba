// The burn window over a file-backed drive: list commands, the Burn flow with
// its space check and log, the recorder's events.
#include "archive/DiscRecorder.h"
#include "archive/DriveDiagnostics.h"
#include "archive/ui/BurnWindow.h"
#include "base/IniFile.h"
#include "base/LanguageTexts.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "tests/archive/IsoContents.h"
#include "widgets/FileDialogs.h"

#include "tests/common/TestFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using fm::BurnWindow;
using fm::DiscRecorder;

class TstBurnWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_image;
    int m_seq = 0;

    QString writeFile(const QString &name, const QByteArray &data)
    {
        return fm::writeFile(m_tmp.filePath(name), data);
    }

    // Each test records into its own image file, the only drive in the list.
    void useDrive(const QString &image)
    {
        m_image = image;
        fm::writeFile(fm::settingsFilePath(),
                      "[Burner]\r\nScanDrives=0\r\nDrive1=" + image.toUtf8() + "\r\n");
    }

    static QStringList logLines(const BurnWindow &w)
    {
        return w.logView->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static QStringList shownNames(const BurnWindow &w)
    {
        QStringList out;
        for (int row = 0; row < w.fileList->rowCount(); ++row)
            out << w.fileList->item(row, 0)->text();
        return out;
    }

    // Presses Burn and waits until the recording has ended (or not started).
    static void burnAndWait(BurnWindow &w)
    {
        QSignalSpy done(w.recorder, &DiscRecorder::writeFinished);
        w.burnButtonClicked();
        if (done.isEmpty())
            QVERIFY(done.wait(20000));
        // The window handles the event after the recorder raised it.
        QTRY_VERIFY(w.logView->toPlainText().endsWith(fm::texts().burnWindowTexts[4]) ||
                    w.logView->toPlainText().endsWith(fm::texts().burnWindowTexts[5]));
    }

    static QString T(int i) { return fm::texts().burnWindowTexts[i]; }

    // Records folder/Z0007.txt and folder/Z0008.txt, the first changed on disk
    // after it was written and before the read-back; returns Z0008's path.
    QString burnWithOneFileChanged(BurnWindow &w, const QString &folder)
    {
        const QString changed = folder + QStringLiteral("/Z0007.txt");
        const QString a = writeFile(changed, "as recorded\n");
        const QString b = writeFile(folder + QStringLiteral("/Z0008.txt"), "untouched\n");
        DiscRecorder::setBeforeVerifyHookForTest(
            [this, changed](const QString &) { writeFile(changed, "changed since\n"); });
        w.addFile(a);
        w.addFile(b);
        burnAndWait(w);
        DiscRecorder::setBeforeVerifyHookForTest(nullptr);
        return b;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        fm::setAppDir(m_tmp.path() + QLatin1Char('/'));
    }

    void init()
    {
        useDrive(m_tmp.filePath(QStringLiteral("disc%1.iso").arg(++m_seq)));
        fm::FileDialogs::clear();
        fm::resetTexts();
    }

    void cleanup()
    {
        DiscRecorder::setLayerFailureForTest(false);
        fm::FileDialogs::clear();
        fm::resetTexts();
    }

    void createSelectsFirstDrive()
    {
        BurnWindow w;
        QCOMPARE(w.objectName(), QStringLiteral("BurnFrm"));
        QCOMPARE(w.driveCombo->count(), 1);
        QCOMPARE(w.driveCombo->currentText(), QStringLiteral("stdio:") + m_image);
        QCOMPARE(w.recorder->selectedAddress(), QStringLiteral("stdio:") + m_image);
        QVERIFY(w.logView->toPlainText().isEmpty());
        QVERIFY(w.burnButton->isEnabled());
        QCOMPARE(w.progressTimer->interval(), 1000);
        QVERIFY(w.progressTimer->isActive());
        QCOMPARE(w.size(), QSize(491, 235));
    }

    void layout()
    {
        BurnWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.drivePanel->geometry(), QRect(0, 0, 491, 37));
        QCOMPARE(w.driveCombo->width(), 361);
        QVERIFY(!w.driveCombo->isEditable());
        QCOMPARE(w.burnButton->size(), QSize(75, 25));
        QCOMPARE(w.burnButton->mapTo(&w, QPoint(75, 0)).x(), 491 - 6);
        QCOMPARE(w.listPanel->width(), 254);
        QCOMPARE(w.splitter->handleWidth(), 4);
        QCOMPARE(w.toolPanel->height(), 26);
        QCOMPARE(w.progressBar->geometry(), QRect(0, 235 - 16, 491, 16));
        QCOMPARE(w.logView->mapTo(&w, QPoint(w.logView->width(), 0)).x(), 491);
        QCOMPARE(w.deleteButton->toolTip(), QStringLiteral("Delete"));
        QCOMPARE(w.fileButton->toolTip(), QStringLiteral("Open file"));
        QCOMPARE(w.folderButton->toolTip(), QStringLiteral("Open folder"));
        QVERIFY(!w.deleteButton->icon().isNull());
        QCOMPARE(w.fileList->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w.fileList->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(w.fileList->showGrid());
        QCOMPARE(w.fileList->columnCount(), 1);
        for (const char *name :
             {"pnl1", "Drivelabel", "cbb1", "BurnBtn", "pnl2", "pnl3", "tlb1", "DeleteBtn",
              "FileBtn", "FolderBtn", "lv1", "spl1", "Memo1", "pb", "Timer1", "mcdb"})
            QVERIFY2(w.findChild<QObject *>(QLatin1String(name)), name);
        QCOMPARE(w.driveLabel->text(), QStringLiteral("&Drive: "));
    }

    void layerFailureIsLogged()
    {
        DiscRecorder::setLayerFailureForTest(true);
        BurnWindow w;
        QCOMPARE(logLines(w), QStringList({QStringLiteral("Error initializing ASPI Layer")}));
        QCOMPARE(w.driveCombo->count(), 0);
    }

    void showSetsColumnTitle()
    {
        BurnWindow w;
        fm::texts().burnWindowTexts[0] = QStringLiteral("Plik");
        w.show();
        QCOMPARE(w.fileList->horizontalHeaderItem(0)->text(), QStringLiteral("Plik"));
        QCOMPARE(w.fileList->columnCount(), 1);
        w.hide();
    }

    void addFileKeepsFullPath()
    {
        BurnWindow w;
        w.addFile(QStringLiteral("/srv/reports/Z0001-0010.txt"));
        w.addFile(QStringLiteral("/srv/reports/Z0001-0010.txt"));
        QCOMPARE(w.fileList->rowCount(), 2);
        QCOMPARE(w.fileList->item(0, 0)->text(), QStringLiteral("Z0001-0010.txt"));
        QCOMPARE(w.filePaths().value(0), QStringLiteral("/srv/reports/Z0001-0010.txt"));
        QCOMPARE(w.fileList->columnCount(), 1); // no hidden path column for screen readers
        QCOMPARE(w.filePaths().size(), 2);
    }

    void deleteSelectedEntries()
    {
        BurnWindow w;
        w.deleteButtonClicked(); // empty list: nothing happens
        for (int i = 1; i <= 5; ++i)
            w.addFile(QStringLiteral("/r/%1.txt").arg(i));
        w.fileList->selectRow(1);
        w.fileList->selectionModel()->select(w.fileList->model()->index(3, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
        w.deleteButtonClicked();
        QCOMPARE(w.filePaths(), QStringList({"/r/1.txt", "/r/3.txt", "/r/5.txt"}));
    }

    void openFileAddsEveryChosenFile()
    {
        BurnWindow w;
        w.addFile(QStringLiteral("/r/first.txt"));
        fm::FileDialogs::setNextFileNames({QStringLiteral("/r/b.txt"), QStringLiteral("/r/a.txt")});
        w.fileButtonClicked();
        fm::FileDialogs::setNextFileNames({}); // cancelled
        w.fileButtonClicked();
        QCOMPARE(w.filePaths(), QStringList({"/r/first.txt", "/r/b.txt", "/r/a.txt"}));
    }

    void openFolderListsEntriesNotRecursively()
    {
        const QString folder = m_tmp.filePath(QStringLiteral("folder"));
        writeFile(QStringLiteral("folder/report.txt"), "r");
        writeFile(QStringLiteral("folder/.hidden"), "h");
        writeFile(QStringLiteral("folder/sub/inner.txt"), "i");
        BurnWindow w;
        fm::FileDialogs::setNextDirectory(folder);
        w.folderButtonClicked();
        QStringList paths = w.filePaths();
        paths.sort();
        QCOMPARE(paths,
                 QStringList({folder + "/.hidden", folder + "/report.txt", folder + "/sub"}));
        fm::FileDialogs::setNextDirectory(QString()); // cancelled
        w.folderButtonClicked();
        QCOMPARE(w.fileList->rowCount(), 3);
        // A folder that can no longer be listed adds nothing.
        fm::FileDialogs::setNextDirectory(m_tmp.filePath(QStringLiteral("gone")));
        w.folderButtonClicked();
        QCOMPARE(w.fileList->rowCount(), 3);
    }

    // Delete in the file list removes the highlighted entries, as the tool
    // button does; with a modifier it is not the command.
    void deleteKeyRemovesSelectedEntries()
    {
        BurnWindow w;
        for (int i = 1; i <= 4; ++i)
            w.addFile(QStringLiteral("/r/%1.txt").arg(i));
        w.fileList->selectRow(1);
        QTest::keyClick(w.fileList, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(w.filePaths().size(), 4);
        QTest::keyClick(w.fileList, Qt::Key_Delete);
        QCOMPARE(w.filePaths(), QStringList({"/r/1.txt", "/r/3.txt", "/r/4.txt"}));
    }

    // Open file and Open folder add only what is not listed yet: the reports
    // handed over by the report window are among the report folder's files.
    void openCommandsAddNoFileTwice()
    {
        const QString folder = fm::reportDir();
        const QString jan = writeFile(QStringLiteral("Report/Jan.txt"), "j");
        const QString feb = writeFile(QStringLiteral("Report/Feb.txt"), "f");
        BurnWindow w;
        w.addFile(QDir::toNativeSeparators(jan));
        fm::FileDialogs::setNextDirectory(folder);
        w.folderButtonClicked();
        QStringList paths = w.filePaths();
        paths.sort();
        QCOMPARE(paths,
                 QStringList({QDir::toNativeSeparators(feb), QDir::toNativeSeparators(jan)}));
        // The folder dialog started in the report folder.
        QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(fm::FileDialogs::lastAsked().dir)),
                 QDir::cleanPath(folder));
        fm::FileDialogs::setNextFileNames({feb, jan, m_tmp.filePath(QStringLiteral("x.txt"))});
        w.fileButtonClicked();
        QCOMPARE(w.filePaths().size(), 3);
        // So did the file dialog.
        QCOMPARE(QDir::cleanPath(fm::FileDialogs::lastAsked().dir), QDir::cleanPath(folder));
    }

    // The window is made before the language files are read: the notes on
    // the drives are said in the language the window shows in.
    void driveNotesSpeakTheLanguageFile()
    {
        fm::writeFile(fm::settingsFilePath(), "[Burner]\r\nScanDrives=1\r\n");
        fm::setDeviceProbeForTest([] { return QList<fm::OpticalDevice>(); });
        BurnWindow w;
        fm::setDeviceProbeForTest(nullptr);
        const QString english = fm::texts().burnWindowTexts[fm::BurnText::NoOpticalDrive];
        QCOMPARE(logLines(w).value(0), english);
        fm::applyBuiltinTexts(fm::IniFile(QStringLiteral(FM_EXAMPLE_LANG)),
                              fm::LanguageFile::LangLng);
        const QString greek = fm::texts().burnWindowTexts[fm::BurnText::NoOpticalDrive];
        QVERIFY(greek != english);
        w.show();
        QCOMPARE(logLines(w).value(0), greek);
        QVERIFY(!w.logView->toPlainText().contains(english));
        w.hide();
        // Once something else was logged, the log is left as it is.
        w.burnButtonClicked();
        const QStringList after = logLines(w);
        w.show();
        QCOMPARE(logLines(w), after);
        w.hide();
    }

    void burnWithNothingToRecord_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("empty list") << QStringList();
        QTest::newRow("no file left")
            << QStringList({m_tmp.filePath("nope1"), m_tmp.filePath("nope2")});
    }

    void burnWithNothingToRecord()
    {
        QFETCH(QStringList, paths);
        BurnWindow w;
        for (const QString &p : paths)
            w.addFile(p);
        w.burnButtonClicked();
        QCoreApplication::processEvents();
        // Each listed file that is gone by name, then why nothing happens.
        QStringList expected;
        for (const QString &p : paths)
            expected << QStringLiteral("Not found, not recorded: ") + p;
        expected << QStringLiteral("Nothing to record: the list holds no file that can be found.");
        QCOMPARE(logLines(w), expected);
        QVERIFY(w.burnButton->isEnabled());
        QVERIFY(!QFile::exists(m_image));
    }

    // A listed file that is gone is named and counted; the rest is recorded,
    // and the verdict does not say "No error" for a recording that is short.
    void burnNamesAndCountsMissingFiles()
    {
        const QString here = writeFile(QStringLiteral("miss/here.txt"), "here\n");
        const QString gone = m_tmp.filePath(QStringLiteral("miss/gone.txt"));
        BurnWindow w;
        w.addFile(gone);
        w.addFile(here);
        burnAndWait(w);
        const QStringList log = logLines(w);
        QCOMPARE(log.first(), QStringLiteral("Not found, not recorded: ") + gone);
        QVERIFY2(
            log.contains(QStringLiteral("1 of 2 listed files were not found and not recorded")),
            qPrintable(log.join('\n')));
        QCOMPARE(log.last(), T(fm::BurnText::DoneWithError));
        QString error;
        const auto got = isotest::files(m_image, 0, false, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(got.keys(), QStringList({"here.txt"}));
    }

    // Two listed files of one name (from two folders) are refused, both
    // named; nothing is recorded. The same file listed twice is recorded once.
    void sameNameFilesAreRefused()
    {
        const QString first = writeFile(QStringLiteral("a/extra.txt"), "first\n");
        const QString second = writeFile(QStringLiteral("b/extra.txt"), "second\n");
        BurnWindow w;
        w.addFile(first);
        w.addFile(second);
        w.burnButtonClicked();
        QCoreApplication::processEvents();
        QCOMPARE(logLines(w),
                 QStringList{QStringLiteral("Nothing recorded: %1 and %2 would both be recorded "
                                            "as extra.txt in the same folder; rename one or "
                                            "record them in separate sessions.")
                                 .arg(first, second)});
        QVERIFY(w.burnButton->isEnabled());
        QVERIFY(!QFile::exists(m_image));

        BurnWindow again;
        again.addFile(first);
        again.addFile(first);
        burnAndWait(again);
        QCOMPARE(logLines(again).last(), T(fm::BurnText::DoneNoError));
        QString error;
        const auto got = isotest::files(m_image, 0, false, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(got.keys(), QStringList({"extra.txt"}));
    }

    // Tab and Ctrl+Tab, either way, leave the file list (arrows move inside it).
    void tabLeavesTheFileList_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int ctrl = int(Qt::ControlModifier), shift = int(Qt::ShiftModifier);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << shift;
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl;
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << (ctrl | shift);
    }
    void tabLeavesTheFileList()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        BurnWindow w;
        w.addFile(m_tmp.filePath("one"));
        w.addFile(m_tmp.filePath("two"));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.fileList->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.fileList);
        QTest::keyClick(w.fileList, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(QApplication::focusWidget() != w.fileList);
        QVERIFY(QApplication::focusWidget()->window() == &w);
    }

    // The log keeps its newest line in view, also after the reader scrolled
    // up: the verdict comes last.
    void logShowsItsLastLine()
    {
        BurnWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < 40; ++i)
            emit w.recorder->logLine(w.recorder, QStringLiteral("line %1").arg(i));
        QTRY_COMPARE(logLines(w).size(), 40);
        QScrollBar *bar = w.logView->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        emit w.recorder->logLine(w.recorder, QStringLiteral("the last line"));
        QTRY_COMPARE(logLines(w).size(), 41);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The reports as an operator records them, twice: the second run adds a
    // session that holds the files of both.
    void burnRecordsThenAppends()
    {
        const QString a = writeFile(QStringLiteral("run/Z0001.txt"), "first listed\n");
        const QString b = writeFile(QStringLiteral("run/Z0002.txt"), QByteArray(300000, 'b'));
        BurnWindow w;
        w.addFile(a);
        w.addFile(b);
        w.addFile(a); // the same file twice is recorded once; two of one name are refused

        QSignalSpy done(w.recorder, &DiscRecorder::writeFinished);
        w.burnButtonClicked();
        QCOMPARE(logLines(w), QStringList({T(2)}));
        QVERIFY(!w.burnButton->isEnabled());
        QCOMPARE(w.progressBar->maximum(), int(w.recorder->imageBlocks()));
        QVERIFY(done.wait(20000));
        // Each file read back and compared before the verdict.
        const QStringList firstRun = {
            T(2),
            T(3),
            QStringLiteral("Verify Z0001.txt ... OK"),
            QStringLiteral("Verify Z0002.txt ... OK"),
            QStringLiteral(
                "Verify: 2 of 2 files read back and equal to their sources (300013 bytes)"),
            T(4)};
        QTRY_COMPARE(logLines(w), firstRun);
        QVERIFY(w.burnButton->isEnabled());
        QVERIFY(!w.recorder->driveAcquired()); // ejected
        QCOMPARE(w.recorder->fileCount(), 0);  // image emptied
        w.showBytesWritten();
        QCOMPARE(w.progressBar->value(), w.progressBar->maximum());

        const QString c = writeFile(QStringLiteral("run/Z0003.txt"), "third\n");
        w.clearFiles();
        w.addFile(c);
        burnAndWait(w);
        QCOMPARE(logLines(w),
                 firstRun + QStringList({T(2), T(3), QStringLiteral("Verify Z0003.txt ... OK"),
                                         QStringLiteral("Verify: 1 of 1 files read back and equal "
                                                        "to their sources (6 bytes)"),
                                         T(4)}));

        QString error;
        QCOMPARE(isotest::sessions(m_image, &error).size(), 2);
        const auto got = isotest::files(m_image, 0, false, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(got.keys(), QStringList({"Z0001.txt", "Z0002.txt", "Z0003.txt"}));
        QCOMPARE(got.value("Z0001.txt"), QByteArray("first listed\n"));
        QCOMPARE(got.value("Z0002.txt").size(), 300000);
    }

    // The space check: 450 blocks needed, 300 free gives 900 and 600 KB and no
    // recording; exactly as much as is free records. A later Burn does not
    // carry files of the refused one that were removed from the list.
    void spaceCheck()
    {
        BurnWindow w;
        const QString big = m_tmp.filePath(QStringLiteral("space/big.dat"));
        // Find the data size that makes a 300-block tree, so the image is
        // 300 + 150 blocks of post-gap.
        writeFile(QStringLiteral("space/big.dat"), QByteArray(200 * 2048, 'x'));
        w.recorder->clearImage();
        w.recorder->insertFile(QStringLiteral("\\"), big, false);
        QVERIFY(w.recorder->prepareImage());
        const qint64 overhead = w.recorder->imageBlocks() - 150 - 200;
        QVERIFY(overhead > 0 && overhead < 100);
        writeFile(QStringLiteral("space/big.dat"), QByteArray(int(300 - overhead) * 2048, 'x'));
        w.recorder->clearImage();
        w.recorder->insertFile(QStringLiteral("\\"), big, false);
        QVERIFY(w.recorder->prepareImage());
        QCOMPARE(w.recorder->imageBlocks(), 450);
        w.recorder->clearImage();

        w.addFile(big);
        w.recorder->setFreeBlocksOverride(300u);
        w.burnButtonClicked();
        QCOMPARE(logLines(w), QStringList({QStringLiteral(
                                  "INSUFFICIENT DISC SPACE. REQUIRED 900 KB,AVAILABLE 600 KB")}));
        QVERIFY(w.burnButton->isEnabled());
        QVERIFY(!QFile::exists(m_image));

        // A small file instead: its 300-block image fits 300 free blocks.
        w.fileList->selectAll();
        w.deleteButtonClicked();
        w.addFile(writeFile(QStringLiteral("space/small.txt"), "small\n"));
        burnAndWait(w);
        QCOMPARE(logLines(w).mid(1),
                 QStringList({T(2), T(3), QStringLiteral("Verify small.txt ... OK"),
                              QStringLiteral("Verify: 1 of 1 files read back and equal to their "
                                             "sources (6 bytes)"),
                              T(4)}));
        QCOMPARE(isotest::files(m_image).keys(), QStringList({"small.txt"}));
    }

    // More than 2^21 free blocks is more than 4 GiB: the message shows the
    // full numbers. A sparse file makes the image large without writing it.
    void spaceMessageInSixtyFourBits()
    {
        const QString huge = m_tmp.filePath(QStringLiteral("huge/huge.bin"));
        QDir().mkpath(QFileInfo(huge).absolutePath());
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(5500) * 1000 * 1000));
        }
        BurnWindow w;
        w.addFile(huge);
        const quint32 free = 2500000; // > 2^21
        w.recorder->setFreeBlocksOverride(free);
        w.burnButtonClicked();
        const qint64 required = w.recorder->imageBlocks();
        QVERIFY(required > free);
        QCOMPARE(logLines(w),
                 QStringList(
                     {QStringLiteral("INSUFFICIENT DISC SPACE. REQUIRED %1 KB,AVAILABLE 5000000 KB")
                          .arg(required * 2)}));
        QFile::remove(huge);
    }

    void writeDoneWithErrorKeepsDisc()
    {
        BurnWindow w;
        QVERIFY(w.recorder->driveAcquired());
        w.recorder->insertFile(QStringLiteral("\\"), writeFile(QStringLiteral("err/a"), "a"),
                               false);
        w.burnButton->setEnabled(false);
        w.recorderWriteDone(w.recorder, QStringLiteral("Writing failed: medium error"));
        QVERIFY(w.burnButton->isEnabled());
        // The reason, then the verdict.
        QCOMPARE(logLines(w), QStringList({QStringLiteral("Writing failed: medium error"), T(5)}));
        QVERIFY(w.recorder->driveAcquired()); // not ejected
        QCOMPARE(w.recorder->fileCount(), 0);

        w.recorderWriteDone(w.recorder, QString());
        QCOMPARE(logLines(w),
                 QStringList({QStringLiteral("Writing failed: medium error"), T(5), T(4)}));
        QVERIFY(!w.recorder->driveAcquired()); // ejected
    }

    void finalizingEnablesBurn()
    {
        BurnWindow w;
        w.burnButton->setEnabled(false);
        w.recorderFinalizingTrack(w.recorder);
        QVERIFY(w.burnButton->isEnabled());
        QCOMPARE(logLines(w), QStringList({T(3)}));
    }

    // A drive that cannot record: the recorder reports it through its event.
    void writeThatCannotStart()
    {
        useDrive(m_tmp.filePath(QStringLiteral("missing/folder/disc.iso")));
        BurnWindow w;
        w.addFile(writeFile(QStringLiteral("cs/a.txt"), "a"));
        burnAndWait(w);
        // Said when the window opened, and again as the reason.
        const QStringList lines = logLines(w);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).contains(QStringLiteral("missing/folder does not exist")),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), T(2));
        QVERIFY(lines.at(2).contains(QStringLiteral("disc.iso")));
        QCOMPARE(lines.at(3), T(5));
        QVERIFY(w.burnButton->isEnabled());
    }

    // A report changed on disk after it was written: the read-back names it,
    // the run ends with the reason and "With error", and the disc stays in.
    void verifyFailureIsLoggedWithItsReason()
    {
        BurnWindow w;
        burnWithOneFileChanged(w, QStringLiteral("vf"));
        const QStringList lines = logLines(w);
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.mid(0, 2), QStringList({T(2), T(3)}));
        QVERIFY2(
            lines.at(2).startsWith(QStringLiteral("Verify Z0007.txt ... differs (disc 12 bytes")),
            qPrintable(lines.at(2)));
        QCOMPARE(lines.at(3), QStringLiteral("Verify Z0008.txt ... OK"));
        QCOMPARE(lines.at(4),
                 QStringLiteral("Verify: 1 of 2 files failed (1 differ, 0 unreadable)"));
        QCOMPARE(lines.at(5), QStringLiteral("Verify failed: Z0007.txt differs from its source"));
        QCOMPARE(lines.at(6), T(5));
        QVERIFY(w.burnButton->isEnabled());
        QVERIFY(w.recorder->driveAcquired()); // not ejected
    }

    // With the example language file the read-back speaks it too: each line
    // of a failed and of a passed verify is the file's text, not English.
    void verifyLinesInTheExampleLanguage()
    {
        const auto english = fm::texts().burnWindowTexts;
        fm::applyBuiltinTexts(fm::IniFile(QStringLiteral(FM_EXAMPLE_LANG)),
                              fm::LanguageFile::LangLng);
        using namespace fm::BurnText;
        for (int i : {VerifyFileOk, VerifyFileDiffers, VerifyFailedCount, VerifyFailed,
                      FailedDiffers, VerifyAllOk})
            QVERIFY2(!T(i).isEmpty() && T(i) != english[i], qPrintable(T(i)));

        QString b;
        {
            BurnWindow w;
            b = burnWithOneFileChanged(w, QStringLiteral("vg"));
            const QStringList lines = logLines(w);
            QCOMPARE(lines.size(), 7);
            const QString differs = fm::formatText(T(VerifyFileDiffers), {"Z0007.txt"});
            QVERIFY2(lines.at(2).startsWith(differs.left(differs.indexOf("%s"))),
                     qPrintable(lines.at(2)));
            QCOMPARE(lines.at(3), fm::formatText(T(VerifyFileOk), {"Z0008.txt"}));
            QCOMPARE(lines.at(4), fm::formatText(T(VerifyFailedCount), {"1", "2", "1", "0", ""}));
            QCOMPARE(lines.at(5), fm::formatText(T(VerifyFailed), {fm::formatText(T(FailedDiffers),
                                                                                  {"Z0007.txt"})}));
        }

        useDrive(m_tmp.filePath(QStringLiteral("disc%1.iso").arg(++m_seq)));
        BurnWindow w;
        w.addFile(b);
        burnAndWait(w);
        QCOMPARE(logLines(w).mid(2),
                 QStringList({fm::formatText(T(VerifyFileOk), {"Z0008.txt"}),
                              fm::formatText(T(VerifyAllOk), {"1", "1", "10"}), T(DoneNoError)}));
    }

    // No drive found: the log says why before anything else.
    void noDriveIsExplained()
    {
        fm::writeFile(fm::settingsFilePath(), "[Burner]\r\nScanDrives=1\r\n");
        fm::setDeviceProbeForTest([] {
            return QList<fm::OpticalDevice>{
                {QStringLiteral("/dev/sr0"), QStringLiteral("cdrom"), true, EACCES}};
        });
        BurnWindow w;
        fm::setDeviceProbeForTest(nullptr);
        QVERIFY(w.driveCombo->count() == 0);
        const QStringList lines = logLines(w);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.at(0).startsWith(QStringLiteral(
                     "The drive /dev/sr0 is there, but you may not open it: members of the group "
                     "\"cdrom\" may.")),
                 qPrintable(lines.at(0)));
    }

    void burnFilesReplacesTheList()
    {
        BurnWindow w;
        w.addFile(QStringLiteral("/old/entry.txt"));
        QTimer::singleShot(0, &w, [&w] {
            QCOMPARE(w.filePaths(), QStringList({"/r/1.txt", "/r/2.txt"}));
            QVERIFY(w.isModal());
            w.reject();
        });
        w.burnFiles({QStringLiteral("/r/1.txt"), QStringLiteral("/r/2.txt")});
        QCOMPARE(w.filePaths(), QStringList({"/r/1.txt", "/r/2.txt"}));
    }
};

QTEST_MAIN(TstBurnWindow)
#include "tst_burnwindow.moc"
