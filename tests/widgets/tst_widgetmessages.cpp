/*
 * Checks that makeMessageBox() turns the program's icon and button values into a QMessageBox with
 * the matching ones, and that a standard button takes its text from Qt's translations for the
 * user's locale. Each test runs once per row of its _data() partner, whose columns QFETCH reads
 * back by name. Boxes are built and inspected but not shown, so nothing waits for a click. The
 * language test changes translations that outlive its row, so it has to put English back.
 */
#include "base/Messages.h"
#include "widgets/QtTranslations.h"
#include "widgets/WidgetMessages.h"

#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace fm;

class TestWidgetMessages : public QObject
{
    Q_OBJECT

private slots:
    void boxShowsWhatWasAsked_data();
    void boxShowsWhatWasAsked();
    void boxButtonsInTheUsersLanguage_data();
    void boxButtonsInTheUsersLanguage();
};

void TestWidgetMessages::boxShowsWhatWasAsked_data()
{
    // The enums travel as plain int, which QTest stores and prints without a metatype declaration;
    // the test casts them back for the call.
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("boxIcon");
    QTest::addColumn<int>("boxButtons");
    QTest::newRow("no icon, OK") << int(Messages::NoIcon) << int(Messages::Ok)
                                 << int(QMessageBox::NoIcon) << int(QMessageBox::Ok);
    QTest::newRow("information, OK") << int(Messages::Information) << int(Messages::Ok)
                                     << int(QMessageBox::Information) << int(QMessageBox::Ok);
    QTest::newRow("warning, OK Cancel")
        << int(Messages::Warning) << int(Messages::OkCancel) << int(QMessageBox::Warning)
        << int(QMessageBox::Ok | QMessageBox::Cancel);
    QTest::newRow("critical, OK") << int(Messages::Critical) << int(Messages::Ok)
                                  << int(QMessageBox::Critical) << int(QMessageBox::Ok);
    QTest::newRow("question, Yes No")
        << int(Messages::Question) << int(Messages::YesNo) << int(QMessageBox::Question)
        << int(QMessageBox::Yes | QMessageBox::No);
}

// Each icon and button set the program asks for reaches the box as itself.
void TestWidgetMessages::boxShowsWhatWasAsked()
{
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, boxIcon);
    QFETCH(int, boxButtons);
    // The test owns the box; unique_ptr deletes it also when a QCOMPARE below fails and returns
    // early.
    std::unique_ptr<QMessageBox> box(makeMessageBox(Messages::Icon(icon), QStringLiteral("Title"),
                                                    QStringLiteral("Text"),
                                                    Messages::Buttons(buttons)));
    QCOMPARE(int(box->icon()), boxIcon);
    QCOMPARE(int(box->standardButtons()), boxButtons);
    QCOMPARE(box->windowTitle(), QStringLiteral("Title"));
    QCOMPARE(box->text(), QStringLiteral("Text"));
}

// Qt's own button texts follow the language through Qt's translation files:
// a German user's Cancel is German; a Greek user's would be Greek, once the
// system has Qt's Greek file (Debian 12's qt6-translations-l10n has none).
void TestWidgetMessages::boxButtonsInTheUsersLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("script");
    QTest::newRow("Greek") << QLocale(QLocale::Greek, QLocale::Greece) << "qtbase_el.qm"
                           << int(QChar::Script_Greek);
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "qtbase_de.qm"
                            << int(QChar::Script_Latin);
}

void TestWidgetMessages::boxButtonsInTheUsersLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, file);
    QFETCH(int, script);
    // Whether the file is there depends on the system, so a missing one skips this row only and
    // the other still runs.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + '/' + file))
        QSKIP(qPrintable(file + " is not installed (Debian: qt6-translations-l10n)"));
    std::unique_ptr<QMessageBox> english(
        makeMessageBox(Messages::Question, "t", "Delete?", Messages::OkCancel, nullptr));
    // Copied before any translation is loaded, as the text to compare against.
    const QString englishCancel = english->button(QMessageBox::Cancel)->text();

    QVERIFY(loadQtTranslations(locale));
    std::unique_ptr<QMessageBox> box(
        makeMessageBox(Messages::Question, "t", "Delete?", Messages::OkCancel, nullptr));
    // Copied before the checks, and English is restored before them too: a failing QVERIFY2
    // returns at once and would leave this row's language to the next.
    const QString cancel = box->button(QMessageBox::Cancel)->text();
    loadQtTranslations(QLocale(QLocale::English)); // back to Qt's English for the next cases
    // German shares the Latin script with English, so the script check alone would pass an
    // untranslated button.
    QVERIFY2(cancel != englishCancel, qPrintable(cancel));
    // One letter of the script is enough, because characters such as & belong to no particular
    // script.
    QVERIFY2(std::any_of(cancel.begin(), cancel.end(),
                         [script](QChar c) { return c.script() == QChar::Script(script); }),
             qPrintable(cancel));
}

QTEST_MAIN(TestWidgetMessages)
#include "tst_widgetmessages.moc"
