// What the fuzzers found, kept as cases of the ordinary suite (the inputs are
// also in tests/fuzz/seeds, so every fuzz run starts from them).
#include "base/IniFile.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

class TestFuzzFindings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init() { QVERIFY(fm::startFresh(m_dir)); }

    // A SYSTEM.CFG whose last line ends in a lone CR: the settings dialog's
    // save once appended its lines to that last line, where no reader finds
    // them, so the chosen port never stuck. A lone CR ends a line; new lines
    // take the file's own line end, and a rewritten line keeps its own.
    void settingsSaveAfterLoneCr_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no [Comm], last line CR")
            << QByteArray("\xff\xff\xff\xff[Commrt]\r\nyUSB0\r\n[Te0\r\njefxt]\rxt]\r")
            << QByteArray("\xff\xff\xff\xff[Commrt]\r\nyUSB0\r\n[Te0\r\njefxt]\rxt]\r"
                          "[Comm]\r\nPort=3\r\nBaudRate=4\r\n");
        QTest::newRow("the only line, CR")
            << QByteArray("[Print]\rPages=3\r")
            << QByteArray("[Print]\rPages=3\r[Comm]\rPort=3\rBaudRate=4\r");
        QTest::newRow("[Comm] last, key line CR")
            << QByteArray("[Print]\nPages=3\n[Comm]\nPort=1\r")
            << QByteArray("[Print]\nPages=3\n[Comm]\nPort=3\rBaudRate=4\n");
    }
    void settingsSaveAfterLoneCr()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        fm::writeFile(fm::settingsFilePath(), content);
        fm::saveCommSettings(3, 4);
        QCOMPARE(fm::readFile(fm::settingsFilePath()), expected);
        fm::loadSettings();
        QCOMPARE(fm::settings().portIndex, 3);
        QCOMPARE(fm::settings().baudIndex, 4);
    }
};

QTEST_GUILESS_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"
