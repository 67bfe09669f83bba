#include "app/AboutBox.h"
#include "app/FindResultDialog.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "base/Paths.h"
#include "reports/ReportWindow.h"
#include "store/ReportListStore.h"
#include "tests/common/LanguageRows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace fm;

// What a screen reader meets in every window: each control it can land on or
// read has a name, in English and with the example language file. Read
// through Qt's accessibility interfaces, as the desktop's bridge reads them.
class TestAccessibleNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    static bool isControl(const QWidget *w)
    {
        const QString name = w->objectName();
        // An editable combo box's edit is a control of its own to a screen
        // reader (what it types into), though Qt gives it no object name.
        if (qobject_cast<const QLineEdit *>(w) &&
            qobject_cast<const QComboBox *>(w->parentWidget()))
            return true;
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            return false; // Qt's own parts (scroll bars, headers, viewports)
        return qobject_cast<const QAbstractButton *>(w) ||
               qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QLineEdit *>(w) ||
               qobject_cast<const QComboBox *>(w) || qobject_cast<const QProgressBar *>(w) ||
               qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
    }

    // The controls of WINDOW without a name; CHECKED counts the controls looked at.
    static QStringList namelessControls(QWidget *window, int *checked)
    {
        QStringList out;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!isControl(w))
                continue;
            ++*checked;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                out << window->objectName() + QLatin1Char('/') +
                           (w->objectName().isEmpty() ? w->parentWidget()->objectName() + "/edit"
                                                      : w->objectName()) +
                           QStringLiteral(" (") + QLatin1String(w->metaObject()->className()) +
                           QLatin1Char(')');
        }
        return out;
    }

private slots:
    void everyControlHasAName_data() { fm::addLanguageRows(); }

    void everyControlHasAName()
    {
        QFETCH(bool, greek);
        QVERIFY(fm::startInLanguage(m_dir, greek));
        ProgramWindows windows;
        windows.mainWindow()->show(); // loads the language file, takes in the report window
        QVERIFY(QTest::qWaitForWindowExposed(windows.mainWindow()));
        AboutBox about;
        QList<QWidget *> all = windows.languageWindows();
        all << &about;

        QStringList faults;
        for (QWidget *window : all) {
            // A window where no control is found is not one where all are named.
            int checked = 0;
            faults << namelessControls(window, &checked);
            if (checked == 0)
                faults << window->objectName() + QStringLiteral(": no controls found to check");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // With the example language file a Greek user hears Greek: every name
    // the program gives a control without a caption of its own (lists, grids,
    // logs, drop-downs, progress bars, icon-only buttons) is the file's.
    void namesFollowTheExampleFile()
    {
        QVERIFY(fm::startInLanguage(m_dir, true));
        ProgramWindows windows;
        windows.mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.mainWindow()));
        const auto greek = [](const QString &s) {
            return std::any_of(s.begin(), s.end(), [](QChar c) {
                return c.unicode() >= 0x0370 && c.unicode() <= 0x03ff;
            });
        };
        QStringList english;
        int checked = 0;
        for (QWidget *window : windows.languageWindows()) {
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (!isControl(w))
                    continue;
                const QString where =
                    window->objectName() + QLatin1Char('/') +
                    (w->objectName().isEmpty() ? QStringLiteral("edit") : w->objectName());
                if (!w->toolTip().isEmpty() && !greek(w->toolTip()))
                    english << where + QStringLiteral(" hint: ") + w->toolTip();
                // Buttons with a caption say it ("9600" is a caption too).
                if (qobject_cast<QAbstractButton *>(w) && !qobject_cast<QToolButton *>(w))
                    continue;
                // Qt on Linux reads a drop-down's current item as its name:
                // the name the program gives it is the property or its label.
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
                QString name = face ? face->text(QAccessible::Name) : QString();
                if (qobject_cast<QComboBox *>(w)) {
                    name = w->accessibleName();
                    for (QLabel *label : window->findChildren<QLabel *>())
                        if (label->buddy() == w)
                            name = label->text();
                }
                ++checked;
                if (!greek(name))
                    english << where + QStringLiteral(": ") + name;
            }
        }
        QVERIFY(checked >= 12);
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
    }

    // The report list as a screen reader reads it: the columns shown, in the
    // order shown, by their titles, and the cells under them; never the file
    // name the grid keeps out of sight.
    void reportListReadsAsShown()
    {
        QVERIFY(startFresh(m_dir));
        ProgramWindows windows;
        windows.listStore()->addReportEntry(reportDir() + QStringLiteral("Jan_1_31.txt"),
                                            QStringLiteral("Detail"));
        windows.mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.mainWindow()));
        QTableView *list = windows.reportWindow()->reportListView;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
        QVERIFY(face);
        QAccessibleTableInterface *table = face->tableInterface();
        QVERIFY(table);
        QStringList shown;
        for (int visual = 0; visual < list->horizontalHeader()->count(); ++visual) {
            const int logical = list->horizontalHeader()->logicalIndex(visual);
            if (!list->isColumnHidden(logical))
                shown << list->model()->headerData(logical, Qt::Horizontal).toString();
        }
        QCOMPARE(shown, QStringList({"Type", "Name", "DateTime"}));
        QStringList read;
        for (int c = 0; c < table->columnCount(); ++c)
            read << table->columnDescription(c);
        QCOMPARE(read, shown);
        QCOMPARE(table->rowCount(), 1);
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->cellAt(0, c)->text(QAccessible::Name);
        QCOMPARE(cells.mid(0, 2), QStringList({"Detail", "Jan_1_31.txt"}));
        for (const QString &cell : cells)
            QVERIFY2(!cell.contains('/'), qPrintable(cell)); // no path
    }

    // Icon-only buttons: a tooltip for the eye, the same words for the ear.
    void iconButtonsHaveTooltips()
    {
        QVERIFY(startFresh(m_dir));
        ProgramWindows windows;
        QStringList faults;
        int checked = 0;
        for (QWidget *window : windows.languageWindows()) {
            for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
                if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_")) ||
                    !b->text().isEmpty() || b->icon().isNull())
                    continue;
                ++checked;
                if (b->toolTip().isEmpty())
                    faults << window->objectName() + QLatin1Char('/') + b->objectName();
            }
        }
        QVERIFY2(checked > 0, "no icon-only buttons found: nothing was checked");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
