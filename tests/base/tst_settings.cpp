#include "base/AppInfo.h"
#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/IniFile.h"
#include "base/LanguageTexts.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace fm;

// Sets an environment variable for one test case (a null value unsets it)
// and puts the old value back after it.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QString &value) : m_name(name), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (m_old.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_old);
    }

private:
    const char *m_name;
    QByteArray m_old;
};

#ifdef Q_OS_WIN
// An installed copy's one folder for settings, data and trace.
QString windowsPerUserFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/fmreader/";
}
#endif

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

    // Each file of the program in its folder: the settings and language files
    // in the config folder, the list and reports in the data folder.
    void filesInTheirFolders()
    {
        QTemporaryDir root;
        setFolders({root.filePath("c"), root.filePath("d"), root.filePath("s")});
        QCOMPARE(configDir(), root.filePath("c/"));
        QCOMPARE(appDir(), root.filePath("d/"));
        QCOMPARE(stateDir(), root.filePath("s/"));
        QCOMPARE(settingsFilePath(), root.filePath("c/SYSTEM.CFG"));
        QCOMPARE(langLngPath(), root.filePath("c/lang.lng"));
        QVERIFY(lngFilePath().startsWith(root.filePath("c/")));
        QCOMPARE(dataDir(), root.filePath("d/data/"));
        QCOMPARE(reportDir(), root.filePath("d/Report/"));
        writeFile(root.filePath("c/SYSTEM.CFG"), "[Print]\r\nPages=5\r\n");
        loadSettings();
        QCOMPARE(settings().printColumns, 5);
    }

    // Where the program keeps its files, by the folder it runs from. Whatever
    // the application name (fmreader, fmreport), the per-user folders are one set.
    void folderChoice_data()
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
    void folderChoice()
    {
        QFETCH(QString, layout);
        QFETCH(bool, perUser);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const ScopedEnv config("XDG_CONFIG_HOME", root.filePath("config-home"));
        const ScopedEnv data("XDG_DATA_HOME", root.filePath("data-home"));
        const ScopedEnv state("XDG_STATE_HOME", root.filePath("state-home"));
        const QString oldName = QCoreApplication::applicationName();

        QString programDir = root.filePath("prog");
        if (layout == "installed" || layout == "bin")
            programDir = root.filePath("usr/bin");
        if (layout != "missing")
            QVERIFY(QDir().mkpath(programDir));
        if (layout == "installed")
            writeFile(
                root.filePath("usr/share/applications/org.fmreader.FiscalMemoryReader.desktop"),
                "");
        if (layout == "uninstaller")
            writeFile(programDir + "/Uninstall.exe", "");
        QList<ProgramFolders> chosen;
        for (const char *name : {"fmreader", "fmreport"}) {
            QCoreApplication::setApplicationName(QString::fromLatin1(name));
            chosen << foldersFor(programDir);
        }
        QCoreApplication::setApplicationName(oldName);

        for (const ProgramFolders &f : chosen) {
            if (perUser) {
#ifdef Q_OS_WIN
                QCOMPARE(f.config, windowsPerUserFolder());
                QCOMPARE(f.data, windowsPerUserFolder());
                QCOMPARE(f.state, windowsPerUserFolder());
#else
                QCOMPARE(f.config, root.filePath("config-home/fmreader/"));
                QCOMPARE(f.data, root.filePath("data-home/fmreader/"));
                QCOMPARE(f.state, root.filePath("state-home/fmreader/"));
#endif
#ifndef Q_OS_WIN
                // Made with the first file written into them, not by the lookup.
                // (On Windows the folder is the user's real one, made by any
                // earlier run.)
                for (const QString &dir : {f.config, f.data, f.state})
                    QVERIFY2(!QFileInfo::exists(dir), qPrintable(dir));
#endif
            } else {
                for (const QString &dir : {f.config, f.data, f.state})
                    QCOMPARE(dir, programDir + "/");
            }
        }
    }

    // Without the XDG variables, or with relative ones (which do not count),
    // the per-user folders are the defaults under the home folder.
    void perUserDefaults_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("unset") << QString();
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "rel/dir";
    }
    void perUserDefaults()
    {
        QFETCH(QString, value);
        QTemporaryDir home;
        const ScopedEnv homeVar("HOME", home.path());
        const ScopedEnv config("XDG_CONFIG_HOME", value);
        const ScopedEnv data("XDG_DATA_HOME", value);
        const ScopedEnv state("XDG_STATE_HOME", value);
        const ProgramFolders f = perUserFolders();
#ifdef Q_OS_WIN
        // The XDG variables mean nothing there: one folder in the local
        // application data.
        QCOMPARE(f.config, windowsPerUserFolder());
        QCOMPARE(f.data, windowsPerUserFolder());
        QCOMPARE(f.state, windowsPerUserFolder());
#else
        QCOMPARE(f.config, home.filePath(".config/fmreader/"));
        QCOMPARE(f.data, home.filePath(".local/share/fmreader/"));
        QCOMPARE(f.state, home.filePath(".local/state/fmreader/"));
        // Looking the folders up makes none: they come with the first file
        // written into them.
        QVERIFY2(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 qPrintable(QDir(home.path())
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                                .join(QLatin1Char(' '))));
#endif
    }

    // An older version kept SYSTEM.CFG and the language files in the data
    // folder. They move into the config folder once; what is there already
    // wins and the old copy is left alone. Each file says where it came from.
    void oldSettingsMove_data()
    {
        QTest::addColumn<QStringList>("inData");
        QTest::addColumn<QStringList>("inConfig");
        QTest::addColumn<QStringList>("movedNames");
        QTest::newRow("settings and language files")
            << QStringList{"SYSTEM.CFG", "lang.lng", "fmreader.LNG", "DEBUG.LOG"} << QStringList{}
            << QStringList{"SYSTEM.CFG", "fmreader.LNG", "lang.lng"};
        QTest::newRow("moved before")
            << QStringList{"SYSTEM.CFG", "lang.lng"} << QStringList{"SYSTEM.CFG"} << QStringList{};
        QTest::newRow("a language file alone stays")
            << QStringList{"lang.lng"} << QStringList{} << QStringList{};
        QTest::newRow("language file there already")
            << QStringList{"SYSTEM.CFG", "lang.lng"} << QStringList{"lang.lng"}
            << QStringList{"SYSTEM.CFG"};
    }
    void oldSettingsMove()
    {
        QFETCH(QStringList, inData);
        QFETCH(QStringList, inConfig);
        QFETCH(QStringList, movedNames);
        QTemporaryDir root;
        const QString data = root.filePath("data/");
        QString config = root.filePath("config/");
        QVERIFY(QDir().mkpath(config));
        for (const QString &name : inData)
            writeFile(data + name, "old " + name.toUtf8());
        for (const QString &name : inConfig)
            writeFile(config + name, "new " + name.toUtf8());

        const QString note = moveOldSettings(data, &config);
        QCOMPARE(config, root.filePath("config/"));
        if (movedNames.isEmpty()) {
            QCOMPARE(note, QString());
        } else {
            // The note names the folders as the system writes them.
            QVERIFY2(note.startsWith("Moved " + movedNames.join(", ") + " from " +
                                     QDir::toNativeSeparators(data) + " to " +
                                     QDir::toNativeSeparators(config)),
                     qPrintable(note));
        }
        for (const QString &name : inData) {
            const bool moved = movedNames.contains(name);
            QCOMPARE(QFileInfo::exists(data + name), !moved);
            if (moved)
                QCOMPARE(readFile(config + name), "old " + name.toUtf8());
        }
        for (const QString &name : inConfig)
            QCOMPARE(readFile(config + name), "new " + name.toUtf8());

        // Once only: a second start finds nothing to do.
        QCOMPARE(moveOldSettings(data, &config), QString());
    }

    // A settings file that cannot be moved stays in use where it is, with
    // every language file beside it, and the note says why.
    void oldSettingsThatCannotMoveStay()
    {
        QTemporaryDir root;
        const QString data = root.filePath("data/");
        writeFile(data + "SYSTEM.CFG", "[Print]\r\nPages=4\r\n");
        writeFile(data + "lang.lng", "old");
        // A file where the config folder should be: nothing can go into it.
        QString config = writeFile(root.filePath("config"), "not a folder") + "/";
        const QString note = moveOldSettings(data, &config);
        QCOMPARE(config, data);
        QVERIFY2(note.startsWith("The settings stay in " + QDir::toNativeSeparators(data)),
                 qPrintable(note));
        QCOMPARE(readFile(data + "lang.lng"), QByteArray("old"));
        setFolders({config, data, data});
        loadSettings();
        QCOMPARE(settings().printColumns, 4);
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
        // Notepad's UTF-8 begins with a byte-order mark, right before the first section.
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Comm]\r\nPort=3\r\nBaudRate=4\r\n[Print]\r\nPages=3\r\n")
            << 3 << 4 << 3 << 9;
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
        // Replaced in its section, not added as a second [Comm]; the mark stays.
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Comm]\r\nPort=2\r\nBaudRate=0\r\n")
            << QByteArray("\xEF\xBB\xBF[Comm]\r\nPort=1\r\nBaudRate=3\r\n");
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
        // A file where the folder should be: the folder cannot be made, the write fails.
        const QString sub = dir.path() + "/taken";
        writeFile(sub, "");
        setAppDir(sub);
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

    // A code page this system cannot convert is not replaced silently: the
    // note names the settings file, the name and what is used instead.
    void unknownCodePageIsNamed_data()
    {
        QTest::addColumn<QByteArray>("cfg");
        QTest::addColumn<QByteArray>("used");
        QTest::addColumn<QString>("note"); // what the note holds besides the file; empty: none
        QTest::newRow("known") << QByteArray("[Text]\r\nCodePage=ISO-8859-7\r\n")
                               << QByteArray("ISO-8859-7") << QString();
        QTest::newRow("none given") << QByteArray() << QByteArray("windows-1253") << QString();
        QTest::newRow("unknown")
            << QByteArray("[Text]\r\nCodePage=klingon-9\r\n") << QByteArray("windows-1253")
            << "[Text] CodePage=klingon-9 is not a code page this system can convert; "
               "windows-1253 is used instead.";
    }
    void unknownCodePageIsNamed()
    {
        QFETCH(QByteArray, cfg);
        QFETCH(QByteArray, used);
        QFETCH(QString, note);
        const QByteArray before = CodePage::name();
        writeCfg(cfg);
        const QString said = CodePage::reload();
        QCOMPARE(CodePage::name(), used);
        if (note.isEmpty())
            QCOMPARE(said, QString());
        else
            QCOMPARE(said, QDir::toNativeSeparators(settingsFilePath()) + ": " + note);
        CodePage::setName(before);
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
