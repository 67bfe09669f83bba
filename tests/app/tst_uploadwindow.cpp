// The report window's two report buttons, wired to the flows, with the real
// range dialog and progress window, against the register simulator.

#include "tests/common/ActWhen.h"
#include "tests/common/DisconnectsHeard.h"
#include "tests/common/FreshStart.h"
#include "tests/common/ProgressOk.h"
#include "tests/common/UploadTestKit.h"

#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "tools/ecrsim/EcrSim.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace fm;

class TestUploadWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EcrSim> m_sim;
    std::unique_ptr<ReportListStore> m_listStore;
    std::unique_ptr<QWidget> m_main; // stands for the main window the progress window disables
    ReportWindow *m_reportWindow = nullptr;
    std::unique_ptr<RangeDialog> m_dlg;
    std::unique_ptr<ProgressWindow> m_progress;
    std::unique_ptr<RegisterLink> m_bus;
    std::unique_ptr<ProgressOk> m_ok; // answers every error stop

    void startSim(const SimOptions &o)
    {
        m_sim = std::make_unique<EcrSim>(o);
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
        // COM2 (the default port) is the simulator's pseudo-terminal.
        savePortDevice("COM2", m_sim->devicePath());
        loadSettings();
    }

    // Fills in the dialog once it is up and accepts it.
    void answerDialog(const QString &name, const QString &from, const QString &to)
    {
        QTimer::singleShot(0, m_dlg.get(), [this, name, from, to] {
            QVERIFY(m_dlg->isVisible());
            m_dlg->nameEdit->setText(name);
            m_dlg->zFromEdit->setText(from);
            m_dlg->zToEdit->setText(to);
            m_dlg->acceptButton->click();
        });
    }

    // Clicks the progress window's button (OK or Cancel) once it shows and,
    // for Cancel, once the page counter has reached a page.
    void pressWhenVisible(std::function<QPushButton *()> button, int atPage = 0)
    {
        actWhen(
            m_progress.get(),
            [=] { return button()->isVisible() && m_progress->progress() >= atPage; },
            [=] { button()->click(); });
    }

    QList<QByteArray> shownRows() const { return m_reportWindow->reportLines()->lines(); }

    void cleanupWindowsOnly()
    {
        m_ok.reset();
        m_progress.reset();
        m_dlg.reset();
        m_main.reset();
        m_reportWindow = nullptr;
        m_listStore.reset(); // writes the list file, as at the end of a run
    }

private slots:
    void init()
    {
        QVERIFY(startFresh(m_dir));
        m_listStore = std::make_unique<ReportListStore>();
        // As the program does: every list problem is a box.
        connect(m_listStore.get(), &ReportListStore::listError, m_listStore.get(),
                &Messages::error);
        m_listStore->openList();
        m_main = std::make_unique<QWidget>();
        m_reportWindow = new ReportWindow(m_listStore.get(), m_main.get());
        m_main->show();
        m_dlg = std::make_unique<RangeDialog>(m_main.get());
        m_progress = std::make_unique<ProgressWindow>();
        m_progress->setMainWindow(m_main.get());
        m_bus = std::make_unique<RegisterLink>();
        m_bus->traceEnabled = true;
        // Wired as at start-up.
        ProgramWindows::wireUploadCommands(*m_reportWindow, *m_dlg, *m_bus, *m_progress);
        m_ok = std::make_unique<ProgressOk>(m_progress.get());
    }
    void cleanup()
    {
        m_ok.reset();
        m_bus.reset();
        m_progress.reset();
        m_dlg.reset();
        m_main.reset();
        m_reportWindow = nullptr;
        if (m_sim)
            m_sim->stop();
        m_sim.reset();
        m_listStore.reset();
        m_dir.reset();
    }

    void detailButton()
    {
        startSim(SimOptions());
        answerDialog("win", "2", "9");
        m_reportWindow->detailButton->click();
        QCOMPARE(m_ok->stops, QStringList());

        QCOMPARE(m_bus->retryInterval, 2500);
        QCOMPARE(int(m_bus->retryCount), 20);
        ReportRange r;
        r.from = 2;
        r.to = 9;
        const QList<QByteArray> rows =
            expectedDetailRows(allPages(m_sim->memory(), ReportKind::Detail, r));
        QCOMPARE(shownRows(), rows);
        QFile f(reportDir() + "win_2_9.txt");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fileOf(rows));
        QCOMPARE(m_listStore->reportList->count(), 1);
        QCOMPARE(m_listStore->reportList->entry(0).sType, QByteArray("Detail"));
        // The list grid shows it too.
        QCOMPARE(m_reportWindow->reportListView->model()->rowCount(), 1);
        QVERIFY(!m_progress->isVisible());
        QVERIFY(m_main->isEnabled());
        QVERIFY(!m_bus->isActive());
        QVERIFY(Messages::shown().isEmpty());
    }

    // A whole flow by keys alone: Alt+D for Detail, the range typed and Tab
    // between its fields, Enter to read; then in the list Enter opens an
    // entry and Delete deletes it after the question.
    void wholeFlowByKeysOnly()
    {
        startSim(SimOptions());
        writeReportText(reportDir() + "old.txt", {"OLD"});
        m_listStore->addReportEntry(reportDir() + "old.txt", QStringLiteral("Detail"));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        QTableView *list = m_reportWindow->reportListView;
        list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list);

        QStringList steps; // where the keys landed inside the dialog's own loop
        actWhen(
            m_dlg.get(), [this] { return m_dlg->isActiveWindow(); },
            [this, &steps] {
                const auto focus = [] { return QApplication::focusWidget(); };
                steps << (focus() == m_dlg->nameEdit ? "name" : "not name");
                QTest::keyClicks(focus(), "keys");
                QTest::keyClick(focus(), Qt::Key_Tab); // the range kind
                QTest::keyClick(focus(), Qt::Key_Tab);
                steps << (focus() == m_dlg->zFromEdit ? "from" : "not from");
                QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(focus(), "3");
                QTest::keyClick(focus(), Qt::Key_Tab);
                steps << (focus() == m_dlg->zToEdit ? "to" : "not to");
                QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(focus(), "5");
                QTest::keyClick(focus(), Qt::Key_Return);
            });
        QTest::keyClick(list, Qt::Key_D, Qt::AltModifier);
        // The button answers its Alt key a moment later, as a click it shows.
        QTRY_COMPARE_WITH_TIMEOUT(m_listStore->reportList->count(), 2, 120000);
        QCOMPARE(steps, QStringList({"name", "from", "to"}));
        QCOMPARE(m_ok->stops, QStringList());
        QVERIFY(QFile::exists(reportDir() + "keys_3_5.txt"));
        ReportRange r;
        r.from = 3;
        r.to = 5;
        const QList<QByteArray> rows =
            expectedDetailRows(allPages(m_sim->memory(), ReportKind::Detail, r));
        QCOMPARE(shownRows(), rows);

        // Back to the list by Shift+Tab, from the report the flow left the
        // focus on (the window system hands the main window back once the
        // progress window is gone; here the test does).
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        QTRY_COMPARE(QApplication::focusWidget(), m_reportWindow->reportView);
        for (int i = 0; i < 20 && QApplication::focusWidget() != list; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), list);

        QCOMPARE(m_listStore->reportList->entry(0).Caption, QByteArray("old.txt"));
        QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(shownRows(), QList<QByteArray>{"OLD"});
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(shownRows(), rows);

        Messages::clear();
        Messages::setNextAnswer(Messages::AnswerOk);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(Messages::shown().size(), 1);
        QVERIFY(Messages::shown().at(0).text.contains("keys"));
        QCOMPARE(m_listStore->reportList->count(), 1);
        QCOMPARE(m_listStore->reportList->entry(0).Caption, QByteArray("old.txt"));
    }

    void summaryButton()
    {
        startSim(SimOptions());
        answerDialog("sum", "1", "30");
        m_reportWindow->summaryButton->click();
        QCOMPARE(m_ok->stops, QStringList());
        QCOMPARE(m_bus->retryInterval, 50000);
        QCOMPARE(int(m_bus->retryCount), 20);
        ReportRange r;
        r.from = 1;
        r.to = 30;
        const QList<QByteArray> rows =
            expectedSummaryRows(allPages(m_sim->memory(), ReportKind::Summary, r));
        QCOMPARE(shownRows(), rows);
        // The newest lines were kept in view: the current row is the last one.
        QCOMPARE(m_reportWindow->reportView->currentIndex().row(), rows.size() - 1);
        QCOMPARE(m_listStore->reportList->entry(0).sType, QByteArray("Summary"));
        QVERIFY(QFile::exists(reportDir() + "sum_1_30.txt"));
    }

    // "ReadOnly Mode" of the main window reaches the register: while it is
    // ticked both reports are asked for in the read-only read modes.
    void readOnlyMode_data()
    {
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<int>("detail");
        QTest::addColumn<int>("summary");
        QTest::newRow("at start") << QList<bool>{} << 32 << 48;
        QTest::newRow("ticked") << QList<bool>{true} << 49 << 50;
        QTest::newRow("ticked and cleared twice")
            << QList<bool>{true, false, true, false} << 32 << 48;
    }
    void readOnlyMode()
    {
        QFETCH(QList<bool>, ticks);
        cleanupWindowsOnly();
        SimOptions o;
        o.memoryClosed = true; // so that read-only requests are served too
        startSim(o);
        ProgramWindows w;
        ProgressOk ok(w.progressWindow());
        w.mainWindow()->show();
        for (bool t : ticks) {
            if (w.mainWindow()->readOnlyCheck->isChecked() != t)
                QTest::mouseClick(w.mainWindow()->readOnlyCheck, Qt::LeftButton);
        }
        RangeDialog *dlg = w.rangeDialog();
        const auto readModeOf = [&](QPushButton *button, const QString &name) {
            QTimer::singleShot(0, dlg, [dlg, name] {
                dlg->nameEdit->setText(name);
                dlg->zFromEdit->setText("1");
                dlg->zToEdit->setText("2");
                dlg->acceptButton->click();
            });
            button->click();
            return int(m_sim->stats().lastReadMode);
        };
        QTEST(readModeOf(w.reportWindow()->detailButton, "rod"), "detail");
        QTEST(readModeOf(w.reportWindow()->summaryButton, "ros"), "summary");
        QCOMPARE(ok.stops, QStringList());
    }

    // An error stop waits for OK in the progress window's error state.
    void errorWaitsForOk()
    {
        SimOptions o;
        o.refuseReports = true;
        startSim(o);
        answerDialog("ref", "1", "2");
        bool mainDisabled = false;
        m_ok = std::make_unique<ProgressOk>(m_progress.get(),
                                            [&] { mainDisabled = !m_main->isEnabled(); });
        m_reportWindow->reportLines()->setLines({"shown", "before"});
        m_reportWindow->detailButton->click();
        QCOMPARE(shownRows(), (QList<QByteArray>{"shown", "before"}));
        QVERIFY(mainDisabled);
        QCOMPARE(m_ok->stops, QStringList{"FM Report"});
        QCOMPARE(m_progress->progressState(), ProgressState::Closed);
        QVERIFY(!m_progress->isVisible());
        QVERIFY(m_main->isEnabled());
        QVERIFY(!m_bus->isActive());
        QCOMPARE(m_listStore->reportList->count(), 0);
        VERIFY_DISCONNECTS(m_sim->stats().endCodes, 1, 1);
    }

    // A page the register does not answer at once: the progress window says
    // so while the retry waits, then the report goes on.
    void retryShowsInProgressWindow()
    {
        SimOptions o;
        SimFaultRule rule;
        rule.fault = SimFault::Drop;
        QVERIFY(SimSelector::parse("page:2*1", &rule.when));
        o.faults << rule;
        startSim(o);
        answerDialog("rt", "1", "20");
        auto *status = m_progress->findChild<QLabel *>("StatusLabel");
        QVERIFY(status);
        QStringList shownWhileRetrying;
        // Queued: read while the retry waits for its answer.
        connect(
            m_bus.get(), &RegisterLink::retrying, status,
            [&] { shownWhileRetrying << status->text(); }, Qt::QueuedConnection);
        m_reportWindow->detailButton->click();
        QCOMPARE(m_ok->stops, QStringList());
        QCOMPARE(shownWhileRetrying, QStringList{"page 2: no answer, retry 1 of 20"});
        QVERIFY(QFile::exists(reportDir() + "rt_1_20.txt"));
    }

    // Cancel in the progress window ends the upload at once; nothing saved.
    void cancelDuringPages()
    {
        SimOptions o;
        o.thinkMs = 25;
        startSim(o);
        m_reportWindow->reportLines()->setLines({"shown", "before"});
        answerDialog("can", "1", "300");
        pressWhenVisible([&] { return m_progress->cancelButton(); }, 5);
        QElapsedTimer clock;
        clock.start();
        m_reportWindow->summaryButton->click();
        QCOMPARE(m_ok->stops, QStringList());
        QVERIFY(clock.elapsed() < 10000); // not the 50 s retry interval
        QVERIFY(m_sim->stats().pagesServed >= 4);
        QVERIFY(QDir(reportDir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(m_listStore->reportList->count(), 0);
        QVERIFY(!m_progress->isVisible());
        QVERIFY(m_main->isEnabled());
        QVERIFY(!m_bus->isActive());
        VERIFY_DISCONNECTS(m_sim->stats().endCodes, 1, 1);
        // Nothing was saved: the report on show before comes back, with no
        // stray highlighted row, as the list still highlights its entry.
        QCOMPARE(shownRows(), (QList<QByteArray>{"shown", "before"}));
        QVERIFY(!m_reportWindow->reportView->selectionModel()->hasSelection());
    }

    void failedSaveIsReported()
    {
        startSim(SimOptions());
        QVERIFY(QDir().mkpath(reportDir() + "dir_1_1.txt/x"));
        Messages::setNextAnswer(Messages::AnswerOk); // "File exists, replace it?"
        answerDialog("dir", "1", "1");
        m_reportWindow->detailButton->click();
        QCOMPARE(m_ok->stops, QStringList());
        const auto shown = Messages::shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].icon, Messages::Critical);
        QVERIFY(!shown[1].text.isEmpty());
        QCOMPARE(m_listStore->reportList->count(), 0);
        QVERIFY(!m_progress->isVisible());
        QVERIFY(m_main->isEnabled());
        QVERIFY(!m_bus->isActive());
    }

    // Both reports come back after a restart and open by double-click.
    void survivesRestart()
    {
        startSim(SimOptions());
        answerDialog("d", "1", "12");
        m_reportWindow->detailButton->click();
        QCOMPARE(m_ok->stops, QStringList());
        QTimer::singleShot(0, m_dlg.get(), [this] {
            m_dlg->setRangeTypeIndex(1);
            m_dlg->nameEdit->setText("s");
            m_dlg->dateFromEdit->setText("010213");
            m_dlg->dateToEdit->setText("280213");
            m_dlg->acceptButton->click();
        });
        m_reportWindow->summaryButton->click();
        QCOMPARE(m_ok->stops, QStringList());
        const QList<QByteArray> detailRows = [this] {
            ReportRange r;
            r.from = 1;
            r.to = 12;
            return expectedDetailRows(allPages(m_sim->memory(), ReportKind::Detail, r));
        }();
        ReportRange dates;
        dates.type = 1;
        dates.from = 10213;
        dates.to = 280213;
        const QList<QByteArray> summaryRows =
            expectedSummaryRows(allPages(m_sim->memory(), ReportKind::Summary, dates));
        QCOMPARE(shownRows(), summaryRows);

        // A new run of the program: the list from its file, a fresh window.
        cleanupWindowsOnly();
        ReportListStore listStore;
        listStore.openList();
        QCOMPARE(listStore.reportList->count(), 2);
        QCOMPARE(listStore.reportList->entry(0).Caption, QByteArray("d_1_12.txt"));
        QCOMPARE(listStore.reportList->entry(1).Caption, QByteArray("s_010213_280213.txt"));
        QCOMPARE(listStore.reportList->entry(1).sType, QByteArray("Summary"));
        ReportWindow reportWindow(&listStore);
        reportWindow.show();
        listStore.reportList->setCurrent(0);
        reportWindow.reportListDoubleClicked();
        QCOMPARE(reportWindow.reportLines()->lines(), detailRows);
        listStore.reportList->setCurrent(1);
        reportWindow.reportListDoubleClicked();
        QCOMPARE(reportWindow.reportLines()->lines(), summaryRows);
    }

    void dialogCancelDoesNothing()
    {
        startSim(SimOptions());
        m_reportWindow->reportLines()->setLines({"x"});
        QTimer::singleShot(0, m_dlg.get(), [this] { m_dlg->rejectButton->click(); });
        m_reportWindow->detailButton->click();
        QCOMPARE(shownRows(), QList<QByteArray>{"x"});
        QCOMPARE(m_sim->stats().portOpens, 0);
        QVERIFY(!m_progress->isVisible());
    }
};

QTEST_MAIN(TestUploadWindow)
#include "tst_uploadwindow.moc"
