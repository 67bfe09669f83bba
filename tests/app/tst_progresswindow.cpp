#include "app/ProgressWindow.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace fm;

// The progress window's states as its callers and the operator drive them.
class TestProgressWindow : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QWidget main;
        ProgressWindow form;
        int aborts = 0;
        Fixture()
        {
            main.setObjectName("MainForm");
            form.setMainWindow(&main);
            QObject::connect(&form, &ProgressWindow::cancelRequested, [this] { ++aborts; });
            main.show();
        }
        QLabel *label(const char *name) { return form.findChild<QLabel *>(name); }
        QProgressBar *bar() { return form.findChild<QProgressBar *>("ProgressBar1"); }
        bool statusIsRed() const
        {
            return form.statusLabel()->palette().color(QPalette::Window) == QColor(255, 0, 0);
        }
    };

private slots:
    void showDisablesMainAndResets()
    {
        Fixture f;
        QCOMPARE(f.form.windowTitle(), QString("000000000"));
        f.form.show();
        QVERIFY(f.form.isVisible());
        QVERIFY(!f.main.isEnabled());
        QCOMPARE(f.form.progressState(), fm::ProgressState::Working);
        QCOMPARE(f.label("CurLabel")->text(), QString("0"));
        QCOMPARE(f.label("TotalLabel")->text(), QString("0"));
        // The program closing the window enables the main window, state stays Working.
        f.form.close();
        QVERIFY(f.main.isEnabled());
        QCOMPARE(f.form.progressState(), fm::ProgressState::Working);
    }

    // Each row: the sequence of events and what the window shows afterwards.
    void stateTable_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("okVisible");
        QTest::addColumn<bool>("red");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("aborts");
        QTest::addColumn<QString>("status");

        QTest::newRow("normal") << QStringList{"show", "normal:Connect..."} << 0 << true << false
                                << false << 0 << 0 << "Connect...";
        QTest::newRow("error") << QStringList{"show", "normal:Connect...", "error:Connect...Error"}
                               << 1 << true << true << true << 1 << 0 << "Connect...Error";
        QTest::newRow("two errors beep twice") << QStringList{"show", "error:first", "error:second"}
                                               << 1 << true << true << true << 2 << 0 << "second";
        QTest::newRow("normal after error restores look")
            << QStringList{"show", "error:bad", "normal:again"} << 0 << true << false << false << 1
            << 0 << "again";
        QTest::newRow("cancel aborts and closes")
            << QStringList{"show", "normal:Connect...", "cancel"} << 2 << false << false << false
            << 0 << 1 << "Connect...";
        QTest::newRow("error after cancel is dropped")
            << QStringList{"show", "normal:Connect...", "cancel", "error:Connect...Error"} << 2
            << false << false << false << 0 << 1 << "Connect...";
        QTest::newRow("normal after cancel is dropped")
            << QStringList{"show", "normal:a", "cancel", "normal:b"} << 2 << false << false << false
            << 0 << 1 << "a";
        QTest::newRow("ok after error") << QStringList{"show", "error:bad", "ok"} << 2 << false
                                        << true << true << 1 << 0 << "bad";
        QTest::newRow("shown again after error") << QStringList{"show", "error:bad", "ok", "show"}
                                                 << 0 << true << true << true << 1 << 0 << "bad";
        QTest::newRow("shown again, next normal status")
            << QStringList{"show", "error:bad", "ok", "show", "normal:fresh"} << 0 << true << false
            << false << 1 << 0 << "fresh";
    }

    void stateTable()
    {
        QFETCH(QStringList, events);
        Fixture f;
        for (const QString &e : events) {
            if (e == "show")
                f.form.show();
            else if (e == "cancel")
                QTest::mouseClick(f.form.cancelButton(), Qt::LeftButton);
            else if (e == "ok")
                QTest::mouseClick(f.form.okButton(), Qt::LeftButton);
            else if (e.startsWith("normal:"))
                f.form.showStatus(false, e.mid(7));
            else if (e.startsWith("error:"))
                f.form.showStatus(true, e.mid(6));
        }
        QTEST(int(f.form.progressState()), "state");
        QTEST(f.form.isVisible(), "visible");
        QTEST(f.form.okButton()->isVisibleTo(&f.form), "okVisible");
        QCOMPARE(f.form.cancelButton()->isVisibleTo(&f.form),
                 !f.form.okButton()->isVisibleTo(&f.form));
        QTEST(f.statusIsRed(), "red");
        QTEST(f.form.beepCount(), "beeps");
        QTEST(f.aborts, "aborts");
        QTEST(f.form.statusLabel()->text(), "status");
        QCOMPARE(f.main.isEnabled(), !f.form.isVisible());
        if (f.form.isVisible() && f.form.progressState() != fm::ProgressState::Closed)
            QCOMPARE(f.form.windowTitle(), f.form.statusLabel()->text());
    }

    void okStandsWhereCancelStood()
    {
        Fixture f;
        f.form.show();
        const int cancelX = f.form.cancelButton()->x();
        f.form.showStatus(true, "x");
        QCOMPARE(f.form.okButton()->x(), cancelX);
        f.form.showStatus(false, "y");
        f.form.showStatus(true, "z");
        QCOMPARE(f.form.okButton()->x(), cancelX);
    }

    // The button on show changes between Cancel and OK: the focus goes to the
    // new one (Qt tells a screen reader of each focus change, with the name of
    // the control that has it), so the old one's name is not kept. Also from
    // one run to the next.
    void focusFollowsTheButtonOnShow()
    {
        Fixture f;
        f.form.show();
        f.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        QSignalSpy focusMoves(qApp, &QApplication::focusChanged);
        const auto nameInFocus = [] {
            QAccessibleInterface *face =
                QAccessible::queryAccessibleInterface(QApplication::focusWidget());
            return face ? face->text(QAccessible::Name) : QString();
        };
        const auto movedTo = [&focusMoves](QWidget *w) {
            return !focusMoves.isEmpty() && focusMoves.last().at(1).value<QWidget *>() == w;
        };
        f.form.showStatus(true, "Error");
        QCOMPARE(QApplication::focusWidget(), f.form.okButton());
        QVERIFY(movedTo(f.form.okButton()));
        QCOMPARE(nameInFocus(), QStringLiteral("OK"));
        f.form.showStatus(false, "Retry");
        QCOMPARE(QApplication::focusWidget(), f.form.cancelButton());
        QVERIFY(movedTo(f.form.cancelButton()));
        QCOMPARE(nameInFocus(), QStringLiteral("Cancel"));
        // A status while working keeps the focus where it is.
        focusMoves.clear();
        f.form.showStatus(false, "Page 2");
        QVERIFY(focusMoves.isEmpty());
        // An error closed by OK, then the next run: Cancel has the focus.
        f.form.showStatus(true, "Error");
        f.form.okButton()->click();
        f.form.show();
        f.form.showStatus(false, "Connect...");
        QCOMPARE(f.form.focusWidget(), f.form.cancelButton());
    }

    void keys_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("aborts");
        // Enter presses OK while an error waits; Esc presses Cancel while work runs.
        QTest::newRow("enter on error") << true << int(Qt::Key_Return) << 2 << 0;
        QTest::newRow("esc while working") << false << int(Qt::Key_Escape) << 2 << 1;
        // Esc has no Cancel to press while the error waits for OK.
        QTest::newRow("esc on error") << true << int(Qt::Key_Escape) << 1 << 0;
    }

    void keys()
    {
        QFETCH(bool, error);
        QFETCH(int, key);
        Fixture f;
        f.form.show();
        f.form.showStatus(error, "text");
        QTest::keyClick(&f.form, Qt::Key(key));
        QTEST(int(f.form.progressState()), "state");
        QTEST(f.aborts, "aborts");
        QCOMPARE(f.form.isVisible(), f.form.progressState() != fm::ProgressState::Closed);
    }

    void counters_data()
    {
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("barMax");
        QTest::addColumn<int>("barValue");
        QTest::newRow("pages") << 5 << 3 << "5" << 5 << 3;
        // The bar keeps within its limits: with one page it is full from 1 on.
        QTest::newRow("past the end") << 1 << 4 << "1" << 1 << 1;
        // Zero or less: "0" as the total, the bar keeps its old maximum.
        QTest::newRow("zero keeps max") << 0 << 2 << "0" << 100 << 2;
        QTest::newRow("negative keeps max") << -3 << 0 << "0" << 100 << 0;
    }

    void counters()
    {
        QFETCH(int, margin);
        QFETCH(int, progress);
        Fixture f;
        f.form.setMargin(margin);
        QCOMPARE(f.label("CurLabel")->text(), QString("0"));
        QCOMPARE(f.bar()->value(), 0);
        f.form.setProgress(progress);
        QTEST(f.label("TotalLabel")->text(), "total");
        QCOMPARE(f.label("CurLabel")->text(), QString::number(progress));
        QTEST(f.bar()->maximum(), "barMax");
        QTEST(f.bar()->value(), "barValue");
    }

    // The window offers no close box; a window manager that closes it anyway
    // (its title bar, Alt+F4) answers as the button on show would: Cancel
    // while working, OK with an error. The window works normally next time.
    void closedFromOutside_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("throughWindow"); // the platform window's close, else close()
        QTest::addColumn<int>("aborts");
        QTest::newRow("working, window manager") << false << true << 1;
        QTest::newRow("working, close()") << false << false << 0;
        QTest::newRow("error, window manager") << true << true << 0;
        QTest::newRow("error, close()") << true << false << 0;
    }

    void closedFromOutside()
    {
        QFETCH(bool, error);
        QFETCH(bool, throughWindow);
        QFETCH(int, aborts);
        Fixture f;
        const Qt::WindowFlags flags = f.form.windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        for (int round = 0; round < 2; ++round) {
            f.form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f.form));
            f.form.showStatus(error, error ? "Connect...Error" : "Connect...");
            bool waited = false;
            QTimer::singleShot(10, &f.form, [&] {
                waited = true;
                if (throughWindow)
                    f.form.windowHandle()->close();
                else
                    f.form.close();
            });
            // A caller waiting for the answer is released by the close.
            bool stuck = false;
            QTimer::singleShot(5000, &f.form, [&] {
                stuck = true;
                f.form.okButtonClicked();
            });
            if (error || throughWindow)
                f.form.waitForAcknowledge();
            else
                QTRY_VERIFY(!f.form.isVisible());
            QVERIFY(waited);
            QVERIFY(!stuck);
            QTRY_VERIFY(!f.form.isVisible());
            QVERIFY(f.main.isEnabled());
            QCOMPARE(f.aborts, aborts * (round + 1));
            // The window manager's close is the operator's answer; the
            // program's own close is not.
            QCOMPARE(f.form.progressState(), throughWindow ? fm::ProgressState::Closed
                                             : error       ? fm::ProgressState::ErrorWaits
                                                           : fm::ProgressState::Working);
            // Next command: shown, main window disabled, Cancel or OK works.
            f.form.show();
            QVERIFY(f.form.isVisible());
            QVERIFY(!f.main.isEnabled());
            QCOMPARE(f.form.progressState(), fm::ProgressState::Working);
            f.form.showStatus(false, "Connect...");
            QVERIFY(f.form.cancelButton()->isVisible());
            f.form.close();
            QVERIFY(f.main.isEnabled());
        }
    }

    // The callers keep the thread busy right after show(): the window has
    // been painted by then, never left black until the next wait.
    void paintedWhenShown()
    {
        struct PaintCount : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } count;
        Fixture f;
        f.form.installEventFilter(&count);
        f.form.show();
        QVERIFY(count.paints > 0);
        QVERIFY(f.form.windowHandle()->isExposed());
        QVERIFY(f.form.autoFillBackground());
    }

    void waitForAcknowledgeEndsOnOk()
    {
        Fixture f;
        f.form.show();
        f.form.showStatus(true, "Connect...Error");
        bool okPressedFromLoop = false;
        QTimer::singleShot(20, &f.form, [&] {
            okPressedFromLoop = true;
            QTest::mouseClick(f.form.okButton(), Qt::LeftButton);
        });
        f.form.waitForAcknowledge();
        QVERIFY(okPressedFromLoop);
        QCOMPARE(f.form.progressState(), fm::ProgressState::Closed);
        QVERIFY(!f.form.isVisible());
        QVERIFY(f.main.isEnabled());
        // Already acknowledged: returns at once.
        f.form.waitForAcknowledge();
    }
};

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
