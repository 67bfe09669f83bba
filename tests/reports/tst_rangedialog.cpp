/*
 * Drives the dialog that asks for a report's range, by Z numbers or by dates, and for the name of
 * its file. Cases that accept or cancel go through executeWith(), which performs their actions
 * while execute() blocks in its modal loop. Accepting builds a file name from the name and the two
 * range texts, checks it, and leaves the outcome in range(); a refusal or a question goes through
 * Messages, whose record the cases read afterwards. Answers to questions are queued before the
 * click that raises them. Functions ending in _data supply the rows for the test of the same name.
 */
#include "base/CodePage.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "reports/RangeDialog.h"
#include "store/ReportListStore.h"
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
static bool executeWith(RangeDialog &dlg, std::function<void()> actions)
{
    // The actions are queued before execute() is entered, because that call returns only when the
    // dialog has closed. A zero timer fires as soon as the modal loop handles events. With dlg as
    // its context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dlg, [&dlg, actions] {
        // A QVERIFY or QCOMPARE that fails inside the actions returns from their lambda alone, so
        // the closing code below still runs and the test cannot hang in the modal loop.
        actions();
        // Whatever the actions left open, end the modal loop.
        if (dlg.isVisible())
            QTimer::singleShot(0, &dlg, [&dlg] {
                // Looked at again because the dialog may have closed between the two timer shots.
                // Rejecting makes execute() give false, so a case in which the dialog refused the
                // input sees false here as well.
                if (dlg.isVisible())
                    dlg.reject();
            });
    });
    return dlg.execute();
}

// Qt Test runs init() before each test function and before each row of a table-driven one, so a
// row cannot lean on what an earlier row left in the folder.
class TestRangeDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        // The cases count messages from zero without clearing the record first, so they depend on
        // this start leaving it empty.
        QVERIFY(startFresh(m_dir));
        // QFile does not create missing folders, and existingFileAsksToReplace() writes straight
        // into this one.
        QDir().mkpath(reportDir());
    }

    // Looks at the dialog without ever showing it, so the values are those the constructor leaves.
    // The texts and sizes are exact: a change to the form's layout or defaults has to be made here
    // too.
    void controlsAndDefaults()
    {
        RangeDialog dlg;
        QCOMPARE(dlg.objectName(), QString("UploadReportDlg"));
        QCOMPARE(dlg.windowTitle(), QString("Upload report"));
        QCOMPARE(dlg.size(), QSize(330, 204));
        QCOMPARE(dlg.rangeTypeIndex(), 0);
        QCOMPARE(dlg.rangePages->currentIndex(), 0);
        QCOMPARE(dlg.rangePages->widget(0)->objectName(), QString("ZCount"));
        QCOMPARE(dlg.rangePages->widget(1)->objectName(), QString("Date"));
        QCOMPARE(dlg.nameEdit->text(), QString());
        QCOMPARE(dlg.zFromEdit->text(), QString("1"));
        QCOMPARE(dlg.zToEdit->text(), QString("1"));
        QCOMPARE(dlg.dateFromEdit->text(), QString("010196"));
        QCOMPARE(dlg.dateToEdit->text(), QString("311295"));
        QCOMPARE(dlg.zFromEdit->maxLength(), 4);
        QCOMPARE(dlg.zToEdit->maxLength(), 4);
        QCOMPARE(dlg.dateFromEdit->maxLength(), 6);
        QCOMPARE(dlg.dateToEdit->maxLength(), 6);
        // 32767 is the limit QLineEdit starts with, so this holds as long as no shorter one is
        // set. A name that is too long is refused on accept instead, see unsafeNameRefused().
        QVERIFY(dlg.nameEdit->maxLength() >= 32767);
        QCOMPARE(dlg.zFromEdit->geometry(), QRect(48, 8, 57, 21));
        QCOMPARE(dlg.dateToEdit->geometry(), QRect(100, 36, 67, 21));
        QCOMPARE(dlg.nameEdit->geometry(), QRect(73, 42, 114, 21));
        QCOMPARE(dlg.acceptButton->geometry(), QRect(32, 155, 75, 28));
        QCOMPARE(dlg.rejectButton->geometry(), QRect(128, 155, 75, 28));
        QCOMPARE(dlg.acceptButton->text(), QString("&Ignore"));
        // The default button is what Return in an edit presses; enterAccepts() relies on it.
        QVERIFY(dlg.acceptButton->isDefault());
        QCOMPARE(dlg.nameLabel->text(), QString("File Name"));
        QCOMPARE(dlg.rangeTypeGroup->button(0)->text(), QString("Z range"));
        QCOMPARE(dlg.rangeTypeGroup->button(1)->text(), QString("Date range"));
        // isHidden() tells whether the box itself was hidden. isVisible() would prove nothing
        // here, being false for every child of a dialog that is not shown.
        QVERIFY(dlg.zToEndCheck->isHidden());
        QVERIFY(dlg.dateToEndCheck->isHidden());
        // Every named control can be found by the name the language files use.
        for (const char *name :
             {"RangeTypeRG", "FileName", "edt1", "Notebook1", "Label1", "ZCountFromEdit", "Label2",
              "ZCountToEdit", "ZCountEndCheck", "Label3", "DateFromEdit", "Label4", "DateToEdit",
              "DateEndCheck", "BitBtn1", "BitBtn2"})
            QVERIFY2(dlg.findChild<QWidget *>(QLatin1String(name)), name);
    }

    // Each row names an edit, the keys typed into it and the text that must remain. Characters
    // other than digits are dropped first and do not use up the length: "1a2-b3" leaves "123",
    // while "123456" in an edit limited to 4 leaves "1234".
    void digitFilter_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("z from letters dropped") << "ZCountFromEdit"
                                                << "1a2-b3"
                                                << "123";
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
    void digitFilter()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        RangeDialog dlg;
        // Found by object name, so that one test body serves all four edits.
        auto *e = dlg.findChild<QLineEdit *>(edit);
        QVERIFY(e);
        // The edits start filled, for instance with "1" or "010196". Without clearing, the typed
        // digits would join the default and run into the length limit early.
        e->clear();
        // Sends real key events, which is what the filter acts on; setText() and insert() would
        // pass it by.
        QTest::keyClicks(e, typed);
        QCOMPARE(e->text(), expected);
        // Control keys still act: backspace removes the last digit.
        QTest::keyClick(e, Qt::Key_Backspace);
        // For example "123" becomes "12", and the single "5" of the signs row becomes an empty
        // text.
        QCOMPARE(e->text(), expected.left(expected.size() - 1));
    }

    // The name edit takes letters, dashes and blanks as typed. Which characters a file name may
    // hold is judged on accept.
    void nameEditHasNoFilter()
    {
        RangeDialog dlg;
        QTest::keyClicks(dlg.nameEdit, "Jan-a 1");
        QCOMPARE(dlg.nameEdit->text(), QString("Jan-a 1"));
    }

    // Text that does not arrive by keys can hold anything. The range text goes into the file name
    // as it stands, while its number falls back to 0: "x9" gives a_1_x9.txt and a zTo of 0.
    void pastedTextIsNotFiltered()
    {
        RangeDialog dlg;
        dlg.zToEdit->clear();
        dlg.zToEdit->insert("x9"); // what a paste does
        dlg.nameEdit->setText("a");
        QVERIFY(executeWith(dlg, [&] { dlg.acceptButton->click(); }));
        QCOMPARE(dlg.range().reportFileName, QString("a_1_x9.txt"));
        QCOMPARE(dlg.range().zTo, 0);
    }

    // The pages are switched, not rebuilt, so what was typed on the hidden page is there again
    // when the operator comes back to it.
    void rangeTypeSwitchesPage()
    {
        RangeDialog dlg;
        dlg.zFromEdit->setText("7");
        dlg.rangeTypeGroup->button(1)->click();
        QCOMPARE(dlg.rangePages->currentIndex(), 1);
        dlg.dateFromEdit->setText("020304");
        dlg.rangeTypeGroup->button(0)->click();
        QCOMPARE(dlg.rangePages->currentIndex(), 0);
        QCOMPARE(dlg.zFromEdit->text(), QString("7"));
        QCOMPARE(dlg.dateFromEdit->text(), QString("020304"));
    }

    // Each row gives the range type, the name, the four edit texts and the expected outcome. The
    // type decides which pair of texts enters the file name, but all four numbers are filled
    // either way: the defaults give a_1_1.txt for type 0 and a_010196_311295.txt for type 1, with
    // the same numbers.
    void accept_data()
    {
        QTest::addColumn<int>("rangeType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values"); // z from, z to, date from, date to
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QList<int>>("numbers"); // zFrom, zTo, dateFrom, dateTo
        const QStringList defaults{"1", "1", "010196", "311295"};
        QTest::newRow("z defaults")
            << 0 << "a" << defaults << "a_1_1.txt" << QList<int>{1, 1, 10196, 311295};
        QTest::newRow("date defaults")
            << 1 << "a" << defaults << "a_010196_311295.txt" << QList<int>{1, 1, 10196, 311295};
        // An empty end is accepted: nothing follows the last underscore in the file name, and the
        // number is 0.
        QTest::newRow("z to emptied") << 0 << "a" << QStringList{"5", "", "010196", "311295"}
                                      << "a_5_.txt" << QList<int>{5, 0, 10196, 311295};
        // Blanks are cut from the ends of the name and kept inside it. Leading zeros stay in the
        // file name, where the text is used, and vanish from the number: "0012" is 12.
        QTest::newRow("name trimmed") << 0 << "  Jan 2013 " << QStringList{"0012", "20", "", ""}
                                      << "Jan 2013_0012_20.txt" << QList<int>{12, 20, 0, 0};
        // The two ends are not compared, so 9 to 8 and a first date above the last are accepted as
        // typed.
        QTest::newRow("first above last")
            << 1 << "x" << QStringList{"9", "8", "311299", "010100"} << "x_311299_010100.txt"
            << QList<int>{9, 8, 311299, 10100};
        // Greek letters are in the list's code page, windows-1253, so the name passes the check
        // that refuses the characters in unsafeNameRefused().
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
        RangeDialog dlg;
        const bool accepted = executeWith(dlg, [&] {
            QVERIFY(dlg.isVisible());
            // The name has no default, so the focus starts there when the dialog opens.
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.nameEdit));
            dlg.setRangeTypeIndex(rangeType);
            dlg.nameEdit->setText(name);
            dlg.zFromEdit->setText(values[0]);
            dlg.zToEdit->setText(values[1]);
            dlg.dateFromEdit->setText(values[2]);
            dlg.dateToEdit->setText(values[3]);
            dlg.acceptButton->click();
        });
        QVERIFY(accepted);
        const UploadRange &r = dlg.range();
        QCOMPARE(r.reportFileName, fileName);
        QCOMPARE(r.rangeType, rangeType);
        // The expected numbers stand in the same order as the edit texts: zFrom, zTo, dateFrom,
        // dateTo.
        QCOMPARE(r.zFrom, numbers[0]);
        QCOMPARE(r.zTo, numbers[1]);
        QCOMPARE(r.dateFrom, numbers[2]);
        QCOMPARE(r.dateTo, numbers[3]);
        // The two check boxes behind these flags are hidden, so the operator has no way to set
        // them.
        QCOMPARE(r.zToEnd, false);
        QCOMPARE(r.dateToEnd, false);
        QVERIFY(Messages::shown().isEmpty());
    }

    // A name of blanks alone is trimmed to nothing and is refused like an empty one.
    void emptyNameWarns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
    }
    void emptyNameWarns()
    {
        QFETCH(QString, name);
        RangeDialog dlg;
        // Has to be read inside the modal loop: executeWith() closes a dialog left open, so after
        // it returns the dialog is hidden in any case.
        bool stillOpen = false;
        const bool accepted = executeWith(dlg, [&] {
            dlg.nameEdit->setText(name);
            dlg.zToEdit->setFocus();
            dlg.acceptButton->click();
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

    // The warning is put together from the name label's own caption, a blank and
    // burnWindowTexts[10], so "Dateiname" and "leer" give "Dateiname leer". Its title is
    // burnWindowTexts[8].
    void warningFollowsTexts()
    {
        // The texts are shared by the whole program and are not put back here. Later cases expect
        // the English words, so they depend on init() starting with fresh texts.
        texts().burnWindowTexts[10] = "leer";
        texts().burnWindowTexts[8] = "Hinweis";
        RangeDialog dlg;
        dlg.nameLabel->setText("Dateiname");
        executeWith(dlg, [&] { dlg.acceptButton->click(); });
        // value(0) gives a default entry when nothing was shown, so a missing warning fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(Messages::shown().value(0).text, QString("Dateiname leer"));
        QCOMPARE(Messages::shown().value(0).title, QString("Hinweis"));
    }

    // Names that would write outside the report folder, or that no file
    // system can hold, are refused like an empty one.
    void unsafeNameRefused_data()
    {
        // The fragment is the part of the warning that tells one reason from another, so a name
        // refused for the wrong reason fails its row.
        QTest::addColumn<QString>("name");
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
        QTest::newRow("dot") << "."
                             << "1"
                             << "\".\"";
        QTest::newRow("dotdot") << ".."
                                << "1"
                                << "\"..\"";
        // A colon in second place reads as a drive letter. Further on it is accepted outside
        // Windows, see "ab:c" in namesThatLookOddStillWork_data().
        QTest::newRow("drive") << "C:x"
                               << "1"
                               << "drive";
        QTest::newRow("tab") << "a\tb"
                             << "1"
                             << "control";
        QTest::newRow("newline") << "a\nb"
                                 << "1"
                                 << "control";
        // The name itself is fine here. With the default first Z number the file name would be
        // a_1_/../1.txt, so the check has to cover the finished name and not just the name edit.
        QTest::newRow("pasted slash in range") << "a"
                                               << "/../1"
                                               << "\"/\"";
        QTest::newRow("too long") << QString(300, 'x') << "1"
                                  << "too long";
        // 43 + "_1_1.txt" is 51 bytes: the list's caption would be cut, and
        // the same name read again would no longer replace its entry.
        QTest::newRow("caption longer than the list holds") << QString(43, 'x') << "1"
                                                            << "the list holds 50";
        // Characters the list's code page (windows-1253) cannot hold.
        QTest::newRow("CJK") << QString::fromUtf8("\xE5\xA0\xB1\xE5\x91\x8A") << "1"
                             << "code page windows-1253";
        QTest::newRow("emoji") << QString::fromUtf8("a\xF0\x9F\x98\x80") << "1"
                               << "code page windows-1253";
        // Both letters are single bytes in Latin-1 but absent from windows-1253, so a check
        // against the wrong code page would let them through.
        QTest::newRow("thorn") << QString::fromUtf8("\xC3\xBF\xC3\xBE") << "1"
                               << "code page windows-1253";
#ifdef Q_OS_WIN
        // Windows forbids these characters in file names and other systems allow them, so the rows
        // exist on Windows alone.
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
        RangeDialog dlg;
        bool stillOpen = false;
        const bool accepted = executeWith(dlg, [&] {
            dlg.nameEdit->setText(name);
            dlg.zToEdit->setText(zTo);
            dlg.acceptButton->click();
            stillOpen = dlg.isVisible();
        });
        QVERIFY(!accepted);
        QVERIFY(stillOpen);
        const auto shown = Messages::shown();
        // One box for each refusal: the first reason found is reported and the checks do not go on
        // to a second.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, Messages::Warning);
        QCOMPARE(shown[0].title, QString("Information"));
        QCOMPARE(shown[0].buttons, Messages::Ok);
        QVERIFY2(shown[0].text.startsWith("File Name "), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(fragment), qPrintable(shown[0].text));
    }

    // The list keeps the whole path: a program folder it cannot hold (a
    // character outside the code page, a path past 200 bytes) or a caption
    // longer than 50 bytes in the code page (UTF-8 Greek) is refused before
    // anything is asked of the register, never stored cut or garbled.
    void reportPathTheListCannotHold_data()
    {
        // An empty fragment marks the row that must be accepted.
        QTest::addColumn<QString>("folder"); // below the temporary folder
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("folder outside the code page")
            << QString::fromUtf8("dJos\xC3\xA9") << QByteArray("windows-1253") << "r"
            << "code page windows-1253";
        // 180 letters still fit the usual limit of 255 for one folder name, so the folder can be
        // created. The temporary folder in front and the report's name behind bring the whole path
        // past 200.
        QTest::newRow("path past the list's 200 bytes")
            << QString(180, 'd') << QByteArray("windows-1253") << "r"
            << "the list holds 200";
        // Each alpha takes two bytes in UTF-8: 34 of them are 68 bytes, and "_1_1.txt" adds 8,
        // which makes 76. In windows-1253 the same caption is 34 + 8 = 42 bytes and fits, as the
        // next row shows.
        QTest::newRow("Greek caption in UTF-8 past 50 bytes")
            << QString("d") << QByteArray("UTF-8") << QString::fromUtf8("\xCE\xB1").repeated(34)
            << "the list holds 50";
        QTest::newRow("Greek caption in windows-1253 fits")
            << QString("d") << QByteArray("windows-1253")
            << QString::fromUtf8("\xCE\xB1").repeated(34) << QString();
    }
    void reportPathTheListCannotHold()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, codePage);
        QFETCH(QString, name);
        QFETCH(QString, fragment);
        // Moved before reportDir() is asked for, so that the folder created next lies below the
        // new program folder.
        setAppDir(m_dir->path() + "/" + folder);
        QVERIFY(QDir().mkpath(reportDir()));
        CodePage::setName(codePage);
        RangeDialog dlg;
        const bool accepted = executeWith(dlg, [&] {
            dlg.nameEdit->setText(name);
            dlg.acceptButton->click();
        });
        // Put back before the first check, since a failing check returns at once and would leave
        // this row's code page in force for the cases that follow.
        CodePage::setName("windows-1253");
        const auto shown = Messages::shown();
        if (fragment.isEmpty()) {
            QVERIFY(accepted);
            QVERIFY(shown.isEmpty());
            return;
        }
        QVERIFY(!accepted);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains(fragment), qPrintable(shown[0].text));
    }

    // The counterpart of unsafeNameRefused(): "..." is an ordinary name although "." and ".." are
    // refused, and a leading dot does no harm.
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
        if (QString(QTest::currentDataTag()) == "colon later")
            QSKIP("':' cannot be in a file name on Windows");
#endif
        QFETCH(QString, name);
        RangeDialog dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.nameEdit->setText(name);
            dlg.acceptButton->click();
        }));
        QCOMPARE(dlg.range().reportFileName, name + "_1_1.txt");
        QVERIFY(Messages::shown().isEmpty());
    }

    void existingFileAsksToReplace()
    {
        // This is the name that "a" with the default range gives. An empty file is enough, because
        // its existence alone raises the question.
        QFile f(reportDir() + "a_1_1.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The same dialog runs three times below. Its edits keep their texts, so each run changes
        // just what differs from the one before.
        RangeDialog dlg;
        // Cancel keeps the dialog open with everything as typed.
        Messages::setNextAnswer(Messages::AnswerCancel);
        bool stillOpen = false;
        QString kept;
        QVERIFY(!executeWith(dlg, [&] {
            dlg.nameEdit->setText("a");
            dlg.acceptButton->click();
            stillOpen = dlg.isVisible();
            kept = dlg.nameEdit->text();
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
        Messages::setNextAnswer(Messages::AnswerOk);
        QVERIFY(executeWith(dlg, [&] { dlg.acceptButton->click(); }));
        QCOMPARE(dlg.range().reportFileName, QString("a_1_1.txt"));
        QCOMPARE(Messages::shown().size(), 1);

        // Another range of the same name does not exist: no question.
        Messages::clear();
        // Changing the last Z number from 1 to 2 makes the name a_1_2.txt, which is not in the
        // folder.
        QVERIFY(executeWith(dlg, [&] {
            dlg.zToEdit->setText("2");
            dlg.acceptButton->click();
        }));
        QCOMPARE(dlg.range().reportFileName, QString("a_1_2.txt"));
        QVERIFY(Messages::shown().isEmpty());
    }

    // The list names the kind of report that would be replaced and knows the
    // name in any letter case, whether the file is still there or gone (the
    // list takes a new report's entry over one whose name differs only in
    // letter case). Cancel leaves the dialog open; a name the list does not
    // hold in any case asks nothing.
    void listedNameAsksNamingItsKind_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::newRow("file gone, Summary") << false << "Summary"
                                            << "jan";
        QTest::newRow("file there, Detail") << true << "Detail"
                                            << "JAN";
    }
    void listedNameAsksNamingItsKind()
    {
        QFETCH(bool, fileThere);
        QFETCH(QString, type);
        QFETCH(QString, typed);
        const QString listedPath = reportDir() + "Jan_1_31.txt";
        if (fileThere) {
            // The file is closed when this block ends, before the dialog looks for it.
            QFile f(listedPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ReportListStore store;
        store.openList();
        QVERIFY(store.addReportEntry(listedPath, type));
        RangeDialog dlg;
        // The dialog learns of listed reports from this list, which is how the row without a file
        // can still raise the question.
        dlg.setReportList(store.reportList);

        Messages::setNextAnswer(Messages::AnswerCancel);
        bool stillOpen = false;
        QVERIFY(!executeWith(dlg, [&] {
            dlg.nameEdit->setText(typed);
            dlg.zFromEdit->setText("1");
            dlg.zToEdit->setText("31");
            dlg.acceptButton->click();
            stillOpen = dlg.isVisible();
        }));
        QVERIFY(stillOpen);
        QCOMPARE(Messages::shown().size(), 1);
        const QString text = Messages::shown().at(0).text;
        QVERIFY2(text.startsWith("File exists, replace it or not?"), qPrintable(text));
        // The question shows the name as it is listed, "Jan_1_31.txt", and not as typed, "jan" or
        // "JAN".
        QVERIFY2(text.contains("Jan_1_31.txt: " + type), qPrintable(text));

        // A name the list does not hold in any case: no question.
        Messages::clear();
        QVERIFY(executeWith(dlg, [&] {
            dlg.nameEdit->setText("Feb");
            dlg.acceptButton->click();
        }));
        // The range is still 1 to 31 from the cancelled run, so only the name differs.
        QCOMPARE(dlg.range().reportFileName, QString("Feb_1_31.txt"));
        QVERIFY(Messages::shown().isEmpty());
    }

    // range() changes on accept alone. The 8 typed before the cancel stays in the edit and never
    // reaches it, so zFrom is 3 to the end.
    void cancelKeepsResults()
    {
        RangeDialog dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.nameEdit->setText("first");
            dlg.zFromEdit->setText("3");
            dlg.zToEdit->setText("4");
            dlg.acceptButton->click();
        }));
        QCOMPARE(dlg.range().zFrom, 3);
        // Cancel button, Esc and the close box all give false and keep the results.
        QVERIFY(!executeWith(dlg, [&] {
            dlg.zFromEdit->setText("8");
            dlg.rejectButton->click();
        }));
        QVERIFY(!executeWith(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }));
        QVERIFY(!executeWith(dlg, [&] { dlg.close(); }));
        QCOMPARE(dlg.range().zFrom, 3);
        QCOMPARE(dlg.range().zTo, 4);
        QCOMPARE(dlg.range().reportFileName, QString("first_3_4.txt"));
    }

    // The second run reads the edits before touching them, which shows that execute() does not
    // reset them to their defaults.
    void valuesKeptBetweenRuns()
    {
        RangeDialog dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.setRangeTypeIndex(1);
            dlg.nameEdit->setText("keep");
            dlg.dateFromEdit->setText("150613");
            dlg.acceptButton->click();
        }));
        QString name, from;
        int type = -1;
        QVERIFY(executeWith(dlg, [&] {
            name = dlg.nameEdit->text();
            from = dlg.dateFromEdit->text();
            type = dlg.rangeTypeIndex();
            dlg.acceptButton->click();
        }));
        QCOMPARE(name, QString("keep"));
        QCOMPARE(from, QString("150613"));
        QCOMPARE(type, 1);
        QCOMPARE(dlg.rangePages->currentIndex(), 1);
        QCOMPARE(dlg.range().dateFrom, 150613);
    }

    // QLineEdit passes Return on to the dialog, which then clicks its default button.
    void enterAccepts()
    {
        RangeDialog dlg;
        QVERIFY(executeWith(dlg, [&] {
            dlg.nameEdit->setText("enter");
            QTest::keyClick(dlg.nameEdit, Qt::Key_Return);
        }));
        QCOMPARE(dlg.range().reportFileName, QString("enter_1_1.txt"));
    }

    // The whole text has to be a number without a sign, apart from blanks around it: "1a" is 0 and
    // not 1. A result of 0 therefore does not tell an empty text from a wrong one.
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
    void rangeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(rangeNumber(text), value);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestRangeDialog)
#include "tst_rangedialog.moc"
