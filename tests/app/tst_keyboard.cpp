#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "archive/ui/BurnWindow.h"
#include "reports/ReportWindow.h"
#include "tests/common/LanguageRows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace fm;

// The windows without a mouse: every command button has an Alt key of its
// own, in English and with the example language file, and a tool button
// shows when it has the focus.
class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // The Alt keys a window answers to: its menu bar's titles, its buttons,
    // group boxes and labels that lead to a control, each with the name of
    // whoever owns it.
    static QMultiMap<QString, QString> altKeys(QWidget *window)
    {
        QMultiMap<QString, QString> keys;
        const auto add = [&](const QString &text, const QString &owner) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!key.isEmpty())
                keys.insert(key.toString(), owner);
        };
        for (QMenuBar *bar : window->findChildren<QMenuBar *>())
            for (QAction *a : bar->actions())
                if (a->isVisible())
                    add(a->text(), a->objectName() + QStringLiteral(" (menu)"));
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (w->window() != window || !w->isVisibleTo(window))
                continue;
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                add(b->text(), b->objectName());
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                add(g->title(), g->objectName());
            else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
                add(l->text(), l->objectName());
        }
        return keys;
    }

private slots:
    void buttonsHaveAltKeysOfTheirOwn_data() { fm::addLanguageRows(); }
    void buttonsHaveAltKeysOfTheirOwn()
    {
        QFETCH(bool, greek);
        QVERIFY(fm::startInLanguage(m_dir, greek));
        ProgramWindows windows;
        windows.mainWindow()->show(); // loads the language file, takes in the report window
        QVERIFY(QTest::qWaitForWindowExposed(windows.mainWindow()));

        QStringList faults;
        // The command buttons of the main window (the report window's row in
        // it) and of the burn window, and the read-only box.
        QList<QAbstractButton *> commands = {windows.mainWindow()->readOnlyCheck,
                                             windows.burnWindow()->burnButton};
        for (QPushButton *b : windows.reportWindow()->buttonPanel->findChildren<QPushButton *>())
            commands << b;
        for (QAbstractButton *b : commands)
            if (QKeySequence::mnemonic(b->text()).isEmpty())
                faults << b->objectName() + QStringLiteral(" \"") + b->text() +
                              QStringLiteral("\" has no Alt key");

        // No two of a window's parts on one key: Alt would only cycle them.
        for (QWidget *window : windows.languageWindows()) {
            if (!window->isWindow())
                continue; // the report window, inside the main window
            const auto keys = altKeys(window);
            for (const QString &key : keys.uniqueKeys())
                if (keys.count(key) > 1)
                    faults << window->objectName() + QStringLiteral(": ") + key +
                                  QStringLiteral(" for ") + keys.values(key).join(", ");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A tool button (flat until the mouse is over it) draws a mark when it
    // holds the focus, or the keyboard user cannot tell where Tab went.
    void toolButtonsShowTheFocus()
    {
        QVERIFY(startFresh(m_dir));
        ProgramWindows windows;
        QStringList faults;
        for (QWidget *window : {static_cast<QWidget *>(windows.mainWindow()),
                                static_cast<QWidget *>(windows.burnWindow())}) {
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            for (QToolButton *b : window->findChildren<QToolButton *>()) {
                if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                QVERIFY2(b->focusPolicy() & Qt::TabFocus, qPrintable(b->objectName()));
                window->setFocus();
                b->clearFocus();
                const QImage plain = b->grab().toImage();
                b->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY(b->hasFocus());
                if (b->grab().toImage() == plain)
                    faults << window->objectName() + QLatin1Char('/') + b->objectName();
            }
            window->hide();
        }
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("no focus mark: ") + faults.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
