#include "base/AppInfo.h"
#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/IniFile.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace fm;

class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    void writeCfg(const QByteArray &bytes)
    {
        QFile f(settingsFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readCfg() { return readFile(settingsFilePath()); }

private slots:
    void init() { QVERIFY(startFresh(m_dir)); }

    void paths()
    {
        QVERIFY(appDir().endsWith('/'));
        QVERIFY(!appDir().endsWith("//"));
        QCOMPARE(dataDir(), appDir() + "data/");
        QCOMPARE(reportDir(), appDir() + "Report/");
    }

    // Where the program keeps its files, by the folder it runs from. Whatever
    // the application name (fmreader, fmreport), the per-user folder is one.
    void appDirChoice_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("perUser");
        QTest::newRow("portable folder") << "portable" << false;
        QTest::newRow("folder not writable") << "missing" << true;
        QTest::newRow("bin without desktop entry") << "bin" << false;
        // An installed copy is known by what its installer leaves beside it.
#ifdef Q_OS_WIN
        QTest::newRow("installed by the Windows installer") << "uninstaller" << true;
#else
        QTest::newRow("installed, writable by root") << "installed" << true;
#endif
    }
    void appDirChoice()
    {
        QFETCH(QString, layout);
        QFETCH(bool, perUser);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString home = root.filePath("data-home");
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        const QString oldName = QCoreApplication::applicationName();

        QString programDir = root.filePath("prog");
        if (layout == "installed" || layout == "bin")
            programDir = root.filePath("usr/bin");
        if (layout != "missing")
            QVERIFY(QDir().mkpath(programDir));
        if (layout == "uninstaller") {
            QFile uninstaller(programDir + "/Uninstall.exe");
            QVERIFY(uninstaller.open(QIODevice::WriteOnly));
        }
        if (layout == "installed") {
            QVERIFY(QDir().mkpath(root.filePath("usr/share/applications")));
            QFile entry(
                root.filePath("usr/share/applications/org.fmreader.FiscalMemoryReader.desktop"));
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        QStringList chosen;
        for (const char *name : {"fmreader", "fmreport"}) {
            QCoreApplication::setApplicationName(QString::fromLatin1(name));
            chosen << appDirFor(programDir);
        }
        QCoreApplication::setApplicationName(oldName);
        if (oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldXdg);

        QCOMPARE(chosen[0], chosen[1]);
#ifdef Q_OS_WIN
        // Windows has no XDG_DATA_HOME: the per-user folder is under %LOCALAPPDATA%.
        const QString perUserBase =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
        const QString perUserBase = home;
#endif
        QCOMPARE(chosen[0], perUser ? perUserBase + "/fmreader/" : programDir + "/");
        if (perUser)
            QVERIFY(QFileInfo(chosen[0]).isDir());
    }

    void readValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("font");
        QTest::newRow("missing file") << QByteArray("<none>") << 2 << 0 << 2 << 9;
        QTest::newRow("empty file") << QByteArray() << 2 << 0 << 2 << 9;
        QTest::newRow("all set")
            << QByteArray("[Comm]\r\nPort=3\r\nBaudRate=4\r\n[Print]\r\nPages=3\r\nFontsize=12\r\n")
            << 3 << 4 << 3 << 12;
        QTest::newRow("case and blanks")
            << QByteArray("[comm]\nPORT = 1\nbaudrate=2\n[PRINT]\npages=0\n") << 1 << 2 << 0 << 9;
        QTest::newRow("letters give default")
            << QByteArray("[Comm]\nPort=abc\nBaudRate=1x\n") << 2 << 0 << 2 << 9;
        QTest::newRow("out of range kept")
            << QByteArray("[Comm]\nPort=7\nBaudRate=9\n") << 7 << 9 << 2 << 9;
        QTest::newRow("key in other section")
            << QByteArray("[Print]\nPort=4\n") << 2 << 0 << 2 << 9;
        QTest::newRow("first occurrence wins")
            << QByteArray("[Comm]\nPort=1\nPort=3\n") << 1 << 0 << 2 << 9;
        // Files edited on other systems: lone CR, and all three mixed.
        QTest::newRow("CR only")
            << QByteArray("[Comm]\rPort=3\rBaudRate=4\r[Print]\rPages=3\rFontsize=12\r") << 3 << 4
            << 3 << 12;
        QTest::newRow("CR only, no end on the last line")
            << QByteArray("[Comm]\rPort=3\rBaudRate=4") << 3 << 4 << 2 << 9;
        QTest::newRow("mixed ends")
            << QByteArray("[Comm]\rPort=3\nBaudRate=4\r\n\r[Print]\n\rPages=3\r") << 3 << 4 << 3
            << 9;
    }
    void readValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(int, pages);
        QFETCH(int, font);
        if (content != "<none>")
            writeCfg(content);
        loadSettings();
        QCOMPARE(settings().portIndex, port);
        QCOMPARE(settings().baudIndex, baud);
        QCOMPARE(settings().printColumns, pages);
        QCOMPARE(settings().reportFontSize, font);
        // Reading never creates or touches the file.
        QCOMPARE(readCfg(), content == "<none>" ? QByteArray("<missing>") : content);
    }

    void writeKeepsOtherLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("no file") << QByteArray("<none>")
                                 << QByteArray("[Comm]\r\nPort=1\r\nBaudRate=3\r\n");
        QTest::newRow("print only")
            << QByteArray("[Print]\r\nPages=3\r\n")
            << QByteArray("[Print]\r\nPages=3\r\n[Comm]\r\nPort=1\r\nBaudRate=3\r\n");
        QTest::newRow("replace in place, comments and order kept")
            << QByteArray("; site settings\n[Print]\nFontsize=10\n\n[comm]\nport = 4 \n# keep "
                          "me\nbaudrate=0\nExtra=x\n\n[Other]\nA=1")
            << QByteArray("; site settings\n[Print]\nFontsize=10\n\n[comm]\nport =1\n# keep "
                          "me\nbaudrate=3\nExtra=x\n\n[Other]\nA=1");
        QTest::newRow("missing key added at section end")
            << QByteArray("[Comm]\r\nPort=2\r\n\r\n[Print]\r\nPages=2\r\n")
            << QByteArray("[Comm]\r\nPort=1\r\nBaudRate=3\r\n\r\n[Print]\r\nPages=2\r\n");
        QTest::newRow("last line without end")
            << QByteArray("[X]\r\nY=1")
            << QByteArray("[X]\r\nY=1\r\n[Comm]\r\nPort=1\r\nBaudRate=3\r\n");
        QTest::newRow("CR only, replaced in place")
            << QByteArray("[Comm]\rPort=2\rBaudRate=0\r[Print]\rPages=3\r")
            << QByteArray("[Comm]\rPort=1\rBaudRate=3\r[Print]\rPages=3\r");
        QTest::newRow("CR only, key added")
            << QByteArray("[Comm]\rPort=2\r\r[Print]\rPages=2\r")
            << QByteArray("[Comm]\rPort=1\rBaudRate=3\r\r[Print]\rPages=2\r");
        QTest::newRow("CR only, section added")
            << QByteArray("[Print]\rPages=3")
            << QByteArray("[Print]\rPages=3\r[Comm]\rPort=1\rBaudRate=3\r");
    }
    void writeKeepsOtherLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        if (before != "<none>")
            writeCfg(before);
        saveCommSettings(1, 3);
        QCOMPARE(readCfg(), after);
        reloadCommSettings();
        QCOMPARE(settings().portIndex, 1);
        QCOMPARE(settings().baudIndex, 3);
    }

    void writeFailureNamesTheFile()
    {
        QTemporaryDir dir;
        const QString sub = dir.path() + "/gone";
        setAppDir(sub); // folder does not exist: the write must fail
        try {
            saveCommSettings(1, 1);
            QFAIL("no error raised");
        } catch (const FileError &e) {
            QVERIFY2(e.message().contains("SYSTEM.CFG"), qPrintable(e.message()));
        }
    }

    void portDevices()
    {
        QCOMPARE(portDeviceFor("/dev/ttyUSB0"), QString("/dev/ttyUSB0"));
#ifndef Q_OS_WIN
        QCOMPARE(portDeviceFor("COM1"), QString("/dev/ttyS0"));
        QCOMPARE(portDeviceFor("COM4"), QString("/dev/ttyS3"));
        QCOMPARE(portDeviceFor("COM0"), QString("COM0"));
#endif
        writeCfg("[Comm]\nPort=1\n");
        savePortDevice("COM1", "/dev/ttyUSB0");
        QCOMPARE(portDeviceFor("COM1"), QString("/dev/ttyUSB0"));
        QCOMPARE(portDeviceFor("com1"), QString("/dev/ttyUSB0"));
        QVERIFY(readCfg().startsWith("[Comm]\nPort=1\n"));
    }

    // Texts converted one after another through one converter stay apart:
    // a character cut off at the end of one never runs into the next.
    void codePageConvertsEachTextOnItsOwn()
    {
        const QByteArray before = CodePage::name();
        CodePage::setName("windows-1253");
        CodePage::Decoder greek;
        QCOMPARE(greek("\xd3\xd5\xcd\xcf\xcb\xcf"), QStringLiteral("ΣΥΝΟΛΟ"));
        CodePage::Encoder toGreek;
        QCOMPARE(toGreek(QStringLiteral("ΦΠΑ")), QByteArray("\xd6\xd0\xc1"));

        CodePage::setName("UTF-8");
        CodePage::Decoder utf8;
        const QString cut = utf8("a\xce");
        QCOMPARE(utf8("\xa3"
                      "b"),
                 CodePage::decode("\xa3"
                                  "b"));
        QVERIFY(cut.startsWith('a'));
        CodePage::setName(before);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
