/*
 * Measures the texts and the smallest sizes of the program's windows under each language row. One
 * test brings windows and dialogs on screen in turn, in the states that change their texts, and
 * collects what the text-fit helper reports in a shared list that is judged only at the end, so
 * one run names all the faults it met. The other compares smallest sizes with a small screen, then
 * places the main window on it. The font substitutes have to be installed before either test,
 * because text widths depend on the font.
 */
#include "app/AboutBox.h"
#include "app/CommSettingsDialog.h"
#include "app/FindResultDialog.h"
#include "app/Fonts.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "archive/ui/BurnWindow.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "tests/common/LanguageRows.h"
#include "tests/common/TextFit.h"
#include "widgets/ScreenFit.h"
#include "widgets/WidgetMessages.h"

#include <QFile>
#include <QFrame>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace fm;

// Every window and dialog of the program, in English and with the example
// Greek language file, with the fonts the program maps its faces to: no
// label, button, check box or radio button shows less than its text, and no
// two texts lie over each other.
class TestTextFit : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Outlives a data row, so windows() empties it first; otherwise English faults would be
    // reported again under Greek.
    QStringList m_faults;

    // The state, if given, goes before each fault to tell which look of the window failed. A
    // failing QVERIFY returns from this helper only: the row is marked failed, yet the caller goes
    // on to its next window.
    void check(QWidget *w, const QString &state = QString())
    {
        // show() does not block as exec() would, so dialogs and message boxes can be measured from
        // straight-line code.
        if (!w->isVisible())
            w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (const QString &f : fm::textfit::faults(w))
            m_faults << (state.isEmpty() ? f : state + QStringLiteral(": ") + f);
    }

private slots:
    void initTestCase() { fm::installFontSubstitutes(); }

    void windows_data() { fm::addLanguageRows(); }

    void windows()
    {
        QFETCH(bool, greek);
        QVERIFY(fm::startInLanguage(m_dir, greek));
        m_faults.clear();

        ProgramWindows w;
        MainWindow *main = w.mainWindow();
        main->show();
        // Guards the Greek row: with the language file not loaded, the texts would stay English
        // and the row would pass without testing Greek.
        if (greek)
            QVERIFY(fm::texts().connectText != QStringLiteral("Connect"));
        check(main, QStringLiteral("main window"));

        check(w.commSettingsDialog());
        w.commSettingsDialog()->hide();

        ProgressWindow *progress = w.progressWindow();
        const fm::BuiltinTexts &t = fm::texts();
        const QString dots = QStringLiteral("...");
        // Each pair is the error flag and the text for showStatus(). Stage, dots and error text
        // are joined with nothing between, as in "Connect...Error", because the whole line has to
        // fit. The flag also swaps Cancel for OK, so both buttons get measured.
        const QList<QPair<bool, QString>> statuses{
            {false, t.connectText + dots},
            {false, t.checkRegisterTips + dots},
            {false, t.waitText},
            {false, t.uploadText},
            {false, w.reportWindow()->summaryButton->text() + dots},
            {false, t.disconnectText + dots},
            {true, t.connectText + dots + t.errorText},
            {true, t.checkRegisterTips + dots + t.errorText},
            {true, w.reportWindow()->summaryButton->text() + dots + t.errorText},
            {true, t.disconnectText + dots + t.errorText},
            {true, t.readOnlyText},
        };
        for (const auto &[error, text] : statuses) {
            // Showing starts a new run in the Working state, so an error from the previous round
            // does not carry over.
            progress->show();
            progress->showStatus(error, text);
            // The maximum goes first, since the bar holds its value within its limits.
            progress->setMargin(1234);
            progress->setProgress(1234);
            check(progress, text);
            // The status stays inside its sunken frame.
            const QRect frame = progress->findChild<QFrame *>(QStringLiteral("Bevel2"))->geometry();
            // Both geometries are relative to the parent widget, so this comparison holds only
            // while the label and the frame share one parent.
            if (!frame.contains(progress->statusLabel()->geometry()))
                m_faults << text + QStringLiteral(": StatusLabel runs past Bevel2");
            progress->close();
        }

        {
            AboutBox about(main);
            check(&about);
        }

        fm::RangeDialog *range = w.rangeDialog();
        range->setRangeTypeIndex(0);
        check(range, QStringLiteral("Z range"));
        // The dialog is still visible from the check before, so this one measures it after the
        // switch in place.
        range->setRangeTypeIndex(1);
        check(range, QStringLiteral("date range"));
        range->hide();

        w.burnWindow()->show();
        check(w.burnWindow());
        w.burnWindow()->hide();

        // The search's results, as they stand after a search.
        fm::FindResultDialog *results = w.findResultDialog();
        fm::PortProbe found;
        found.device = QStringLiteral("/dev/ttyS0");
        found.outcome = fm::PortProbe::Found;
        found.rate = 38400;
        found.model = QStringLiteral("QRV SIM-1");
        fm::PortProbe busy;
        busy.device = QStringLiteral("/dev/ttyUSB0");
        busy.outcome = fm::PortProbe::Busy;
        // Queued before execute() so that it runs from the event loop while the dialog is up;
        // reject() then lets execute() return. It is reached even when check() fails, as that
        // failure leaves check() alone.
        QTimer::singleShot(0, results, [&] {
            check(results, QStringLiteral("search results"));
            results->reject();
        });
        results->execute({found, busy});

        const auto &b = t.burnWindowTexts;
        const int Info = fm::BurnText::InformationCaption;
        const QList<std::tuple<fm::Messages::Icon, QString, QString, fm::Messages::Buttons>> boxes{
            {fm::Messages::Information, b[Info], b[fm::BurnText::DeleteRecord],
             fm::Messages::OkCancel},
            {fm::Messages::Information, b[Info], b[fm::BurnText::FileExists],
             fm::Messages::OkCancel},
            {fm::Messages::Warning, b[Info],
             range->nameLabel->text() + QLatin1Char(' ') + b[fm::BurnText::Empty],
             fm::Messages::Ok},
            {fm::Messages::Critical, main->windowTitle(),
             t.openErrorText + QStringLiteral("COM2!\r\n") + t.messageText, fm::Messages::Ok},
        };
        for (const auto &[icon, title, text, buttons] : boxes) {
            // The pointer deletes the box at the end of each round, although main is its parent;
            // Qt then takes it off the parent's child list, so it is not deleted twice.
            std::unique_ptr<QMessageBox> box(fm::makeMessageBox(icon, title, text, buttons, main));
            check(box.get(), text);
        }

        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
    }

    // Every window fits a 1280 x 1024 screen at scale factor 2 (640 x 512
    // logical pixels, less the window frame) and so also 1366 x 768 at scale 1:
    // its smallest size, in logical pixels, whatever the language.
    void windowsFitSmallScreens_data() { windows_data(); }
    void windowsFitSmallScreens()
    {
        QFETCH(bool, greek);
        QVERIFY(fm::startInLanguage(m_dir, greek));
        // Room a title bar and borders take from the screen.
        const QSize screen(640 - 16, 512 - 40);
        ProgramWindows w;
        w.mainWindow()->show(); // loads the language file, takes in the report window
        QVERIFY(QTest::qWaitForWindowExposed(w.mainWindow()));
        AboutBox about(w.mainWindow());
        QList<QWidget *> all = w.languageWindows();
        all << &about;
        QStringList faults;
        for (QWidget *window : all) {
            if (!window->isWindow())
                continue; // the report window, inside the main window
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QSize least = window->minimumSize();
            // An explicit minimum may be smaller than what the layout needs, so the larger value
            // counts in each direction: 300 x 200 and 250 x 240 give 300 x 240.
            if (window->layout())
                least = least.expandedTo(window->minimumSizeHint());
            // The limit is 624 x 472, and a window of just that size passes.
            if (least.width() > screen.width() || least.height() > screen.height())
                faults << QStringLiteral("%1 needs %2 x %3")
                              .arg(window->objectName())
                              .arg(least.width())
                              .arg(least.height());
            qInfo("%s: smallest %d x %d", qPrintable(window->objectName()), least.width(),
                  least.height());
            // The main window stays up, because it is placed and measured after the loop.
            if (window != w.mainWindow())
                window->hide();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // The main window's first size (637 x 514) and place, on such a
        // screen: whole, its title bar included.
        const QRect available(0, 0, 640, 512);
        // Moving alone cannot pass here: a height of 514 exceeds the 512 available even before the
        // frame is added, so the window has to be made smaller too.
        fm::placeOnScreen(w.mainWindow(), available);
        const QRect outer(w.mainWindow()->pos() - QPoint(fm::kFrameLeft, fm::kFrameTop),
                          w.mainWindow()->size() + QSize(fm::kFrameWidth, fm::kFrameHeight));
        QVERIFY2(available.contains(outer), qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                                           .arg(outer.x())
                                                           .arg(outer.y())
                                                           .arg(outer.width())
                                                           .arg(outer.height())));
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
