/*
 * Measures the contrast ratio between the text and background colours that the program's windows
 * really use. The palettes are read from live widgets, so a colour changed in a window is tested
 * without being repeated here. Two static helpers do the arithmetic, and one data-driven test
 * checks them against known ratios. The other builds the window that its row names, puts it in the
 * wanted state, and only then takes the two colours, which all rows compare at one place at the
 * end.
 */
#include "app/AboutBox.h"
#include "app/FindResultDialog.h"
#include "app/ProgressWindow.h"
#include "app/RaisedLabel.h"
#include "jobs/FindRegister.h"
#include "reports/ReportWindow.h"
#include "store/ReportListStore.h"
#include "tests/common/FreshStart.h"

#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QtMath>
#include <QtTest>

using namespace fm;

// Every text the program colours itself stays readable: at least 4.5 to 1
// against what it stands on, by the WCAG contrast formula.
class TestContrast : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Undoes the sRGB gamma for each channel, then weights the results. The weights add up to 1,
    // so black gives 0 and white gives 1. Alpha is ignored.
    static double luminance(const QColor &c)
    {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    }
    // Symmetric: the lighter colour is always the numerator, so the argument order does not
    // matter. The added 0.05 keeps the divisor above zero and limits the result to 1 through 21:
    // white on black is 1.05 / 0.05 = 21.
    static double contrast(const QColor &a, const QColor &b)
    {
        const double la = luminance(a), lb = luminance(b);
        return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
    }

private slots:
    void initTestCase() { QVERIFY(startFresh(m_dir)); }

    // The formula itself, on the figures WCAG gives.
    void formula_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << 1.0;
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("#B8B8B8 on white") << QColor(0xb8, 0xb8, 0xb8) << QColor(Qt::white) << 2.0;
    }
    void formula()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The tolerance covers the rounded figures in the table: #B8B8B8 has a luminance of about
        // 0.479, so 1.05 / 0.529 gives 1.98 against the listed 2.0.
        QVERIFY2(qAbs(contrast(a, b) - ratio) < 0.02, qPrintable(QString::number(contrast(a, b))));
    }

    // Each coloured text read from the window that shows it, against its
    // background there.
    void colouredTexts_data()
    {
        QTest::addColumn<QString>("where");
        // These names also select the branch in colouredTexts(), by their beginning and ending, so
        // a renamed or added row needs a matching branch there.
        for (const char *row :
             {"find results: a port without the register", "progress: status, working",
              "progress: status, error stop", "progress: page counters", "about: program name",
              "about: build", "report text"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void colouredTexts()
    {
        QFETCH(QString, where);
        QColor text, background;
        if (where.startsWith("find")) {
            FindResultDialog dialog;
            const QPalette p = dialog.resultList->palette();
            // Ports without the register are shown as disabled items (they cannot
            // be chosen) in the enabled list.
            text = p.color(QPalette::Disabled, QPalette::Text);
            background = p.color(QPalette::Active, QPalette::Base);
        } else if (where.startsWith("progress")) {
            ProgressWindow form;
            QLabel *label = form.statusLabel();
            if (where.endsWith("error stop")) {
                form.show();
                form.showStatus(true, QStringLiteral("No answer"));
            } else if (where.endsWith("counters")) {
                label = form.findChild<QLabel *>(QStringLiteral("CurLabel"));
                QVERIFY(label);
            } else if (where.endsWith("working")) {
                form.showStatus(false, QStringLiteral("Working"));
            } else {
                // QFAIL returns from the test function, so unset colours never reach the
                // comparison.
                QFAIL(qPrintable(QStringLiteral("no check for the row \"%1\"").arg(where)));
            }
            // Read after showStatus(), so that a colour set along with the status is the one
            // measured.
            text = label->palette().color(QPalette::Active, QPalette::WindowText);
            // A label that does not fill its own background lets the window's colour show through.
            background = label->autoFillBackground()
                             ? label->palette().color(QPalette::Active, QPalette::Window)
                             : form.palette().color(QPalette::Active, QPalette::Window);
            form.close();
        } else if (where == QLatin1String("about: program name") ||
                   where == QLatin1String("about: build")) {
            AboutBox about;
            QWidget *label = where.endsWith("name") ? static_cast<QWidget *>(about.nameLabel)
                                                    : static_cast<QWidget *>(about.buildLabel);
            text = label->palette().color(QPalette::Active, QPalette::WindowText);
            background = about.palette().color(QPalette::Active, QPalette::Window);
        } else if (where == QLatin1String("report text")) {
            // Declared before the window that gets its address, so it is destroyed after it.
            ReportListStore store;
            ReportWindow window(&store);
            const QPalette p = window.reportView->palette();
            text = p.color(QPalette::Active, QPalette::Text);
            background = p.color(QPalette::Active, QPalette::Base);
        } else {
            // A row this test does not know how to read is a fault of the
            // test, not a pass.
            QFAIL(qPrintable(QStringLiteral("no check for the row \"%1\"").arg(where)));
        }
        const double ratio = contrast(text, background);
        // The unrounded ratio decides: 4.496 fails although the message prints it as 4.50.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3 to 1")
                                              .arg(text.name(), background.name())
                                              .arg(ratio, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
