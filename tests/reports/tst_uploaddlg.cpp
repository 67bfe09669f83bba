/*
 * Drives the upload report dialog as an operator would and checks what it shows, accepts and
 * stores. Tests of its controls act on a dialog that is never shown; tests of its outcome go
 * through executeWith(), which plays clicks and typing inside the modal loop and hands back what
 * Execute() gave. Results are then read from range(), and warnings or questions from
 * Messages::shown(), a list shared by the whole process. Tests that touch files use the report
 * folder init() prepares, so each one depends on init() having run first.
 */
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "reports/UploadReportDlg.h"
#include "tests/common/FreshStart.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace fm;

// Runs Execute() with the given actions performed inside its modal loop.
static bool executeWith(TUploadReportDlg &dlg, std::function<void()> actions)
{
    // Execute() blocks until the dialog closes, so the actions have to be queued before it is
    // called. The zero timer fires once the event loop runs, and with dlg as its context it is
    // dropped if the dialog is gone by then.
    QTimer::singleShot(0, &dlg, [&dlg, actions] {
        // A QVERIFY or QCOMPARE that fails in here returns from the actions alone, not from the
        // test, so the code below still gets its turn and the test cannot hang.
        actions();
        // Whatever the actions left open, end the modal loop.
        if (dlg.isVisible())
            QTimer::singleShot(0, &dlg, [&dlg] {
                // Looked at a second time because the dialog may have closed by itself since the
                // reject was queued. Tests of refused input rely on this reject: it makes
                // Execute() return false after the dialog stayed open.
                if (dlg.isVisible())
                    dlg.reject();
            });
    });
    return dlg.Execute();
}

// QtTest finds the tests through the private slots. A slot ending in _data fills a table for the
// slot of the same name without that ending, which then runs once per row. The temporary folder is
// a member so that it outlives init() and lasts through the test.
class TestUploadDlg : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Runs before each test function, and again before each row of a table.
    void init()
    {
        // If this fails, QtTest skips the test itself. Tests depend on a clean state here:
        // warningFollowsTexts() changes the global texts without putting them back, and several
        // tests count messages from zero.
        QVERIFY(startFresh(m_dir));
        // QFile does not create missing folders, and existingFileAsksToReplace() opens a file in
        // this one.
        QDir().mkpath(ReportDir());
    }

    // Looks at the dialog as constructed, before Execute(). Sizes and positions are compared to
    // the pixel, so a change of layout has to be made here as well.
    void controlsAndDefaults()
    {
        TUploadReportDlg dlg;
        QCOMPARE(dlg.objectName(), QString("UploadReportDlg"));
        QCOMPARE(dlg.windowTitle(), QString("Upload report"));
        QCOMPARE(dlg.size(), QSize(330, 204));
        QCOMPARE(dlg.rangeTypeIndex(), 0);
        QCOMPARE(dlg.Notebook1->currentIndex(), 0);
        QCOMPARE(dlg.Notebook1->widget(0)->objectName(), QString("ZCount"));
        QCOMPARE(dlg.Notebook1->widget(1)->objectName(), QString("Date"));
        QCOMPARE(dlg.edt1->text(), QString());
        QCOMPARE(dlg.ZCountFromEdit->text(), QString("1"));
        QCOMPARE(dlg.ZCountToEdit->text(), QString("1"));
        // Dates are kept as six characters of text, so the leading zero survives in the field and
        // in the file name; only the number in range() loses it (10196).
        QCOMPARE(dlg.DateFromEdit->text(), QString("010196"));
        QCOMPARE(dlg.DateToEdit->text(), QString("311295"));
        QCOMPARE(dlg.ZCountFromEdit->maxLength(), 4);
        QCOMPARE(dlg.ZCountToEdit->maxLength(), 4);
        QCOMPARE(dlg.DateFromEdit->maxLength(), 6);
        QCOMPARE(dlg.DateToEdit->maxLength(), 6);
        // 32767 is what a QLineEdit allows by default: the name field must not get a shorter limit
        // of its own, unlike the four range fields.
        QVERIFY(dlg.edt1->maxLength() >= 32767);
        QCOMPARE(dlg.ZCountFromEdit->geometry(), QRect(48, 8, 57, 21));
        QCOMPARE(dlg.DateToEdit->geometry(), QRect(100, 36, 67, 21));
        QCOMPARE(dlg.edt1->geometry(), QRect(73, 42, 114, 21));
        QCOMPARE(dlg.BitBtn1->geometry(), QRect(32, 155, 75, 28));
        QCOMPARE(dlg.BitBtn2->geometry(), QRect(128, 155, 75, 28));
        QCOMPARE(dlg.BitBtn1->text(), QString("&Ignore"));
        // Being the default button is what lets Enter in a field accept the dialog, see
        // enterAccepts().
        QVERIFY(dlg.BitBtn1->isDefault());
        QCOMPARE(dlg.FileName->text(), QString("File Name"));
        QCOMPARE(dlg.RangeTypeRG->button(0)->text(), QString("Z range"));
        QCOMPARE(dlg.RangeTypeRG->button(1)->text(), QString("Date range"));
        // isHidden() rather than a negated isVisible(): in a dialog not yet shown no control is
        // visible, while isHidden() is true just for those hidden explicitly.
        QVERIFY(dlg.ZCountEndCheck->isHidden());
        QVERIFY(dlg.DateEndCheck->isHidden());
        // Every named control can be found by the name the language files use.
        for (const char *name :
             {"RangeTypeRG", "FileName", "edt1", "Notebook1", "Label1", "ZCountFromEdit", "Label2",
              "ZCountToEdit", "ZCountEndCheck", "Label3", "DateFromEdit", "Label4", "DateToEdit",
              "DateEndCheck", "BitBtn1", "BitBtn2"})
            QVERIFY2(dlg.findChild<QWidget *>(QLatin1String(name)), name);
    }

    // Fields are given by object name, so that one test body can serve each of them.
    void digitFilter_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("z from letters dropped") << "ZCountFromEdit"
                                                << "1a2-b3"
                                                << "123";
        // Digits alone are not enough here: the field's maximum length stops the input, so 123456
        // ends as 1234.
        QTest::newRow("z to limit 4") << "ZCountToEdit"
                                      << "123456"
                                      << "1234";
        QTest::newRow("date from blanks dropped") << "DateFromEdit"
                                                  << "01 02 03"
                                                  << "010203";
        QTest::newRow("date to limit 6") << "DateToEdit"
                                         << "31129599"
                                         << "311295";
        QTest::newRow("signs dropped") << "ZCountFromEdit"
                                       << "+-.,5"
                                       << "5";
    }
    // Sends one key press per character, because the filter acts on keys; text set by code goes
    // round it, as pastedTextIsNotFiltered() shows.
    void digitFilter()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TUploadReportDlg dlg;
        auto *e = dlg.findChild<QLineEdit *>(edit);
        QVERIFY(e);
        // The default text would otherwise stay and use up the length: 010196 already fills all
        // six places of the date field, so nothing typed would get in.
        e->clear();
        QTest::keyClicks(e, typed);
        QCOMPARE(e->text(), expected);
        // Control keys still act: backspace removes the last digit.
        QTest::keyClick(e, Qt::Key_Backspace);
        // One character less than before: 123 becomes 12, and the single 5 of the last row becomes
        // an empty field.
        QCOMPARE(e->text(), expected.left(expected.size() - 1));
    }

    // Letters, a dash and a blank all arrive, so the digit filter must stay off the name field.
    void nameEditHasNoFilter()
    {
        TUploadReportDlg dlg;
        QTest::keyClicks(dlg.edt1, "Jan-a 1");
        QCOMPARE(dlg.edt1->text(), QString("Jan-a 1"));
    }

    // insert() sends no key press, so the letter gets past the filter and the dialog has to cope
    // with it on accepting.
    void pastedTextIsNotFiltered()
    {
        TUploadReportDlg dlg;
        dlg.ZCountToEdit->clear();
        dlg.ZCountToEdit->insert("x9"); // what a paste does
        dlg.edt1->setText("a");
        QVERIFY(executeWith(dlg, [&] { dlg.BitBtn1->click(); }));
        // The file name takes the field's text as it stands, x9, while the number becomes 0
        // because RangeNumber() reads no text with a letter in it.
        QCOMPARE(dlg.range().ReportFileName, QString("a_1_x9.txt"));
        QCOMPARE(dlg.range().ZTo, 0);
    }

    // Choice 0 shows the Z page and choice 1 the date page. Switching only changes which page is
    // on top: values typed on the other one, 7 and 020304, must still be there after going back.
    void rangeTypeSwitchesPage()
    {
        TUploadReportDlg dlg;
        dlg.ZCountFromEdit->setText("7");
        dlg.RangeTypeRG->button(1)->click();
        QCOMPARE(dlg.Notebook1->currentIndex(), 1);
        dlg.DateFromEdit->setText("020304");
        dlg.RangeTypeRG->button(0)->click();
        QCOMPARE(dlg.Notebook1->currentIndex(), 0);
        QCOMPARE(dlg.ZCountFromEdit->text(), QString("7"));
        QCOMPARE(dlg.DateFromEdit->text(), QString("020304"));
    }

    // Each row gives the texts of both pages, whichever range type is chosen. The file name is
    // built from the chosen pair, but all four numbers are expected in the result.
    void accept_data()
    {
        QTest::addColumn<int>("rangeType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values"); // z from, z to, date from, date to
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QList<int>>("numbers"); // ZFrom, ZTo, DateFrom, DateTo
        // The same texts the dialog starts with, as controlsAndDefaults() checks.
        const QStringList defaults{"1", "1", "010196", "311295"};
        // Type 0 joins the name and the Z pair: a, 1 and 1 give a_1_1.txt. The dates are still
        // read, 010196 as the number 10196.
        QTest::newRow("z defaults")
            << 0 << "a" << defaults << "a_1_1.txt" << QList<int>{1, 1, 10196, 311295};
        QTest::newRow("date defaults")
            << 1 << "a" << defaults << "a_010196_311295.txt" << QList<int>{1, 1, 10196, 311295};
        // An empty limit is accepted: it leaves nothing between the last underscore and the
        // ending, and counts as 0.
        QTest::newRow("z to emptied") << 0 << "a" << QStringList{"5", "", "010196", "311295"}
                                      << "a_5_.txt" << QList<int>{5, 0, 10196, 311295};
        // Blanks are cut at the ends of the name but kept inside it. The zeros of 0012 stay in the
        // file name, while ZFrom is 12.
        QTest::newRow("name trimmed") << 0 << "  Jan 2013 " << QStringList{"0012", "20", "", ""}
                                      << "Jan 2013_0012_20.txt" << QList<int>{12, 20, 0, 0};
        // The order of the two limits is not checked: 311299 to 010100 is accepted and named just
        // as typed.
        QTest::newRow("first above last")
            << 1 << "x" << QStringList{"9", "8", "311299", "010100"} << "x_311299_010100.txt"
            << QList<int>{9, 8, 311299, 10100};
        // Greek letters fit windows-1253, so this name passes where the CJK row of
        // unsafeNameRefused_data() is turned down.
        QTest::newRow("greek name")
            << 0 << QString::fromUtf8("Αναφορά") << defaults << QString::fromUtf8("Αναφορά_1_1.txt")
            << QList<int>{1, 1, 10196, 311295};
    }
    void accept()
    {
        QFETCH(int, rangeType);
        QFETCH(QString, name);
        QFETCH(QStringList, values);
        QFETCH(QString, fileName);
        QFETCH(QList<int>, numbers);
        TUploadReportDlg dlg;
        // Should a check inside fail, the button is never clicked, the dialog is rejected by
        // executeWith(), and the result below is false too.
        const bool accepted = executeWith(dlg, [&] {
            QVERIFY(dlg.isVisible());
            // The name field has the focus on opening. focusWidget() is asked instead of
            // hasFocus(), as it does not need the window to be the active one.
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.edt1));
            dlg.setRangeTypeIndex(rangeType);
            dlg.edt1->setText(name);
            dlg.ZCountFromEdit->setText(values[0]);
            dlg.ZCountToEdit->setText(values[1]);
            dlg.DateFromEdit->setText(values[2]);
            dlg.DateToEdit->setText(values[3]);
            dlg.BitBtn1->click();
        });
        QVERIFY(accepted);
        const UploadRange &r = dlg.range();
        QCOMPARE(r.ReportFileName, fileName);
        QCOMPARE(r.RangeType, rangeType);
        QCOMPARE(r.ZFrom, numbers[0]);
        QCOMPARE(r.ZTo, numbers[1]);
        QCOMPARE(r.DateFrom, numbers[2]);
        QCOMPARE(r.DateTo, numbers[3]);
        QCOMPARE(r.ZToEnd, false);
        QCOMPARE(r.DateToEnd, false);
        // Neither a warning nor the question about replacing: the report folder holds no file of
        // that name.
        QVERIFY(Messages::shown().isEmpty());
    }

    // A name of blanks alone has to count as empty, in line with the trimming that accept_data()
    // expects.
    void emptyNameWarns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
    }
    void emptyNameWarns()
    {
        QFETCH(QString, name);
        TUploadReportDlg dlg;
        bool stillOpen = false;
        const bool accepted = executeWith(dlg, [&] {
            dlg.edt1->setText(name);
            dlg.ZCountToEdit->setFocus();
            dlg.BitBtn1->click();
            // Read while the loop still runs. Afterwards executeWith() has closed the dialog, and
            // a false result alone would not tell a refusal from a dialog that closed itself.
            stillOpen = dlg.isVisible();
        });
        QVERIFY(!accepted);
        QVERIFY(stillOpen);
        const auto shown = Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("File Name empty"));
        QCOMPARE(shown[0].title, QString("Information"));
        QCOMPARE(shown[0].icon, Messages::Warning);
        QCOMPARE(shown[0].buttons, Messages::Ok);
    }

    // The warning is the label's text, a blank and text 10, under text 8 as its title. The label
    // is changed after the dialog was built, so its text must be read when the button is clicked,
    // not earlier.
    void warningFollowsTexts()
    {
        texts().BurnFrmText[10] = "leer";
        texts().BurnFrmText[8] = "Hinweis";
        TUploadReportDlg dlg;
        dlg.FileName->setText("Dateiname");
        // The result is not looked at: the name is empty, so the dialog stays open until
        // executeWith() rejects it.
        executeWith(dlg, [&] { dlg.BitBtn1->click(); });
        // value(0) gives an empty message if none was shown, so the test then fails in the
        // comparison instead of reading past the end.
        QCOMPARE(Messages::shown().value(0).text, QString("Dateiname leer"));
        QCOMPARE(Messages::shown().value(0).title, QString("Hinweis"));
    }

    // Names that would write outside the report folder, or that no file
    // system can hold, are refused like an empty one.
    void unsafeNameRefused_data()
    {
        QTest::addColumn<QString>("name");
        // The range text is a column too, because it becomes part of the file name and can spoil
        // it just as the name can.
        QTest::addColumn<QString>("zTo");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("slash") << "../x"
                               << "1"
                               << "\"/\"";
        QTest::newRow("inner slash") << "a/b"
                                     << "1"
                                     << "\"/\"";
        QTest::newRow("backslash") << "..\\x"
                                   << "1"
                                   << "\"\\\"";
        // The name is judged by itself, before the range is added: the whole file name would be
        // ._1_1.txt, which is no special folder.
        QTest::newRow("dot") << "."
                             << "1"
                             << "\".\"";
        QTest::newRow("dotdot") << ".."
                                << "1"
                                << "\"..\"";
        // One letter and a colon read as a drive; a colon further on is another matter, see
        // namesThatLookOddStillWork_data().
        QTest::newRow("drive") << "C:x"
                               << "1"
                               << "drive";
        QTest::newRow("tab") << "a\tb"
                             << "1"
                             << "control";
        QTest::newRow("newline") << "a\nb"
                                 << "1"
                                 << "control";
        // The name alone is fine here. The slash reaches the field because setText(), like a
        // paste, is not filtered, so the check must cover the range as well.
        QTest::newRow("pasted slash in range") << "a"
                                               << "/../1"
                                               << "\"/\"";
        // 300 characters, well past the 255 that common file systems take for one name.
        QTest::newRow("too long") << QString(300, 'x') << "1"
                                  << "too long";
        // Characters the list's code page (windows-1253) cannot hold.
        QTest::newRow("CJK") << QString::fromUtf8("\xE5\xA0\xB1\xE5\x91\x8A") << "1"
                             << "code page windows-1253";
        // One character the code page lacks is enough, even beside a plain letter.
        QTest::newRow("emoji") << QString::fromUtf8("a\xF0\x9F\x98\x80") << "1"
                               << "code page windows-1253";
        // Two letters that Latin-1 has but windows-1253 does not, so a check for one-byte
        // characters would not do.
        QTest::newRow("thorn") << QString::fromUtf8("\xC3\xBF\xC3\xBE") << "1"
                               << "code page windows-1253";
#ifdef Q_OS_WIN
        // Other systems allow these characters in a file name, so the rows exist on Windows only.
        QTest::newRow("question") << "a?"
                                  << "1"
                                  << "< >";
        QTest::newRow("pipe") << "a|b"
                              << "1"
                              << "< >";
#endif
    }
    void unsafeNameRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, zTo);
        QFETCH(QString, fragment);
        TUploadReportDlg dlg;
        bool stillOpen = false;
        // Follows emptyNameWarns(): the click must leave the dialog open with exactly one warning.
        const bool accepted = executeWith(dlg, [&] {
            dlg.edt1->setText(name);
            dlg.ZCountToEdit->setText(zTo);
            dlg.BitBtn1->click();
            stillOpen = dlg.isVisible();
        });
        QVERIFY(!accepted);
        QVERIFY(stillOpen);
        const auto shown = Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Messages::Warning);
        QCOMPARE(shown[0].title, QString("Information"));
        QCOMPARE(shown[0].buttons, Messages::Ok);
        // The wording differs from row to row, so just the label at the start and the telling part
        // are checked; the full message is printed on failure.
        QVERIFY2(shown[0].text.startsWith("File Name "), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(fragment), qPrintable(shown[0].text));
    }

    // Near neighbours of refused names: ".hidden" and "..." beside "." and "..", "ab:c" beside
    // "C:x". They keep the refusal from growing too wide.
    void namesThatLookOddStillWork_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("leading dot") << ".hidden";
        QTest::newRow("three dots") << "...";
        QTest::newRow("colon later") << "ab:c";
        QTest::newRow("punctuation") << "a-b (c) #1";
    }
    void namesThatLookOddStillWork()
    {
#ifdef Q_OS_WIN
        // Compares with the row's tag, so renaming that row means changing this text too.
        if (QString(QTest::currentDataTag()) == "colon later")
            QSKIP("':' cannot be in a file name on Windows");
#endif
        QFETCH(QString, name);
        TUploadReportDlg dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.edt1->setText(name);
            dlg.BitBtn1->click();
        }));
        QCOMPARE(dlg.range().ReportFileName, name + "_1_1.txt");
        QVERIFY(Messages::shown().isEmpty());
    }

    // One dialog goes through three runs, each building on the fields the run before left behind.
    void existingFileAsksToReplace()
    {
        // The name the dialog builds from "a" and the default range 1 to 1. That the file exists
        // is enough, so it stays empty.
        QFile f(ReportDir() + "a_1_1.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TUploadReportDlg dlg;
        // Cancel keeps the dialog open with everything as typed.
        Messages::setNextAnswer(Messages::AnswerCancel);
        bool stillOpen = false;
        QString kept;
        QVERIFY(!executeWith(dlg, [&] {
            dlg.edt1->setText("a");
            dlg.BitBtn1->click();
            stillOpen = dlg.isVisible();
            kept = dlg.edt1->text();
        }));
        QVERIFY(stillOpen);
        QCOMPARE(kept, QString("a"));
        auto shown = Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("File exists, replace it or not?"));
        QCOMPARE(shown[0].title, QString("Information"));
        QCOMPARE(shown[0].icon, Messages::Information);
        QCOMPARE(shown[0].buttons, Messages::OkCancel);

        // OK accepts.
        Messages::clear();
        // The answer has to be ready before the run, as the question comes up inside the click.
        // The messages were cleared so that the count of 1 below is this run's alone.
        Messages::setNextAnswer(Messages::AnswerOk);
        // Nothing is typed: the "a" of the cancelled run is still in the field.
        QVERIFY(executeWith(dlg, [&] { dlg.BitBtn1->click(); }));
        QCOMPARE(dlg.range().ReportFileName, QString("a_1_1.txt"));
        QCOMPARE(Messages::shown().size(), 1);

        // Another range of the same name does not exist: no question.
        Messages::clear();
        // The question depends on the whole file name: with 2 as the upper limit it is a_1_2.txt,
        // which is not there.
        QVERIFY(executeWith(dlg, [&] {
            dlg.ZCountToEdit->setText("2");
            dlg.BitBtn1->click();
        }));
        QCOMPARE(dlg.range().ReportFileName, QString("a_1_2.txt"));
        QVERIFY(Messages::shown().isEmpty());
    }

    // range() changes only when the dialog is accepted. The first run stores 3 and 4; the three
    // cancelled ones must not touch them.
    void cancelKeepsResults()
    {
        TUploadReportDlg dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.edt1->setText("first");
            dlg.ZCountFromEdit->setText("3");
            dlg.ZCountToEdit->setText("4");
            dlg.BitBtn1->click();
        }));
        QCOMPARE(dlg.range().ZFrom, 3);
        // Cancel button, Esc and the close box all give false and keep the results.
        QVERIFY(!executeWith(dlg, [&] {
            // The 8 stays in the field but must not reach range(), which is still 3 at the end.
            dlg.ZCountFromEdit->setText("8");
            dlg.BitBtn2->click();
        }));
        QVERIFY(!executeWith(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }));
        QVERIFY(!executeWith(dlg, [&] { dlg.close(); }));
        QCOMPARE(dlg.range().ZFrom, 3);
        QCOMPARE(dlg.range().ZTo, 4);
        QCOMPARE(dlg.range().ReportFileName, QString("first_3_4.txt"));
    }

    // The fields belong to the dialog object, not to a run, so a second Execute() must open with
    // what the first one left.
    void valuesKeptBetweenRuns()
    {
        TUploadReportDlg dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.setRangeTypeIndex(1);
            dlg.edt1->setText("keep");
            dlg.DateFromEdit->setText("150613");
            dlg.BitBtn1->click();
        }));
        QString name, from;
        // No valid range type, so the comparison below fails if the actions never ran.
        int type = -1;
        QVERIFY(executeWith(dlg, [&] {
            name = dlg.edt1->text();
            from = dlg.DateFromEdit->text();
            type = dlg.rangeTypeIndex();
            dlg.BitBtn1->click();
        }));
        QCOMPARE(name, QString("keep"));
        QCOMPARE(from, QString("150613"));
        QCOMPARE(type, 1);
        QCOMPARE(dlg.Notebook1->currentIndex(), 1);
        QCOMPARE(dlg.range().DateFrom, 150613);
    }

    // Return is pressed in the name field, not on the button: the line edit lets it through and
    // the dialog clicks its default button.
    void enterAccepts()
    {
        TUploadReportDlg dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.edt1->setText("enter");
            QTest::keyClick(dlg.edt1, Qt::Key_Return);
        }));
        QCOMPARE(dlg.range().ReportFileName, QString("enter_1_1.txt"));
    }

    // The whole text must be a number: 1a gives 0, not 1. An empty field gives 0 too, so the
    // result does not tell it from a typed 0.
    void rangeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << 42;
        QTest::newRow("leading zeros") << "010196" << 10196;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "1a" << 0;
        QTest::newRow("negative is not a number") << "-5" << 0;
        QTest::newRow("blanks around") << " 7 " << 7;
    }
    // Needs no dialog. The same reading shows in accept(), where 0012 becomes 12 and an empty
    // field 0.
    void rangeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(RangeNumber(text), value);
    }
};

// QTEST_MAIN makes the QApplication that widgets need. The moc file is included after it because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUploadDlg)
#include "tst_uploaddlg.moc"
