#include "base/Messages.h"
#include "widgets/WidgetMessages.h"

#include <QMessageBox>
#include <QtTest>

#include <memory>

using namespace fm;

class TestWidgetMessages : public QObject
{
    Q_OBJECT

private slots:
    void boxShowsWhatWasAsked_data();
    void boxShowsWhatWasAsked();
};

void TestWidgetMessages::boxShowsWhatWasAsked_data()
{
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
    std::unique_ptr<QMessageBox> box(makeMessageBox(Messages::Icon(icon), QStringLiteral("Title"),
                                                    QStringLiteral("Text"),
                                                    Messages::Buttons(buttons)));
    QCOMPARE(int(box->icon()), boxIcon);
    QCOMPARE(int(box->standardButtons()), boxButtons);
    QCOMPARE(box->windowTitle(), QStringLiteral("Title"));
    QCOMPARE(box->text(), QStringLiteral("Text"));
}

QTEST_MAIN(TestWidgetMessages)
#include "tst_widgetmessages.moc"
