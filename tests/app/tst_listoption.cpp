// fmreader --list runs unattended (scripts, the package check): whatever the
// list file is like, it ends by itself and says what went wrong.

#include "tests/common/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace fm;

class TestListOption : public QObject
{
    Q_OBJECT

private slots:
    void listTroubleIsPrintedNotBoxed_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: the list file cannot be read
        QTest::addColumn<QString>("said");
        QTest::addColumn<QByteArray>("listed");
        QTest::newRow("unreadable list") << QByteArray() << "Cannot open" << QByteArray();
        QTest::newRow("a bad line after a good one")
            << QByteArray("cDateTime\tCaption\tFileName\tsType\r\n"
                          "\tgood_1_1.txt\t\tDetail\r\n\tbad.txt\t\t\t\textra\r\n")
            << "line 3: more values than the header"
            << QByteArray("good_1_1.txt\tDetail\nbad.txt\t\n");
    }
    void listTroubleIsPrintedNotBoxed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        QFETCH(QByteArray, listed);
        // A portable program folder of its own: the copy keeps its files beside it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath("fmreader");
        QVERIFY(QFile::copy(FMREADER_PATH, program));
        QVERIFY(QDir().mkpath(dir.filePath("data")));
        const QString list = dir.filePath("data/fmList.txt");
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(list)); // a folder where the file should be
        } else {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const ProgramRun r = runProgram(program, {"--list"});
        QCOMPARE(r.status, QProcess::NormalExit); // not hung on a box nobody sees
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(said.toUtf8()), r.err.constData());
        QCOMPARE(r.out, listed);
    }
};

QTEST_GUILESS_MAIN(TestListOption)
#include "tst_listoption.moc"
