// Why no drive was found: the sentences for each kind of device, the device
// probe on a folder of its own, file-backed drives that cannot record, and
// the recorder's notes built from them.
#include "archive/DiscRecorder.h"
#include "archive/DriveDiagnostics.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>

using fm::OpticalDevice;

// Checks the texts that tell a user why no disc drive can be used, from single sentences up to the
// notes a recorder collects. Table rows feed made-up devices and open errors to the explanation,
// while the probe and the image file checks run against real files in one temporary folder shared
// by all tests. The recorder test joins these parts: it replaces the device probe, writes a
// settings file into that folder and initializes a recorder from it. The folder must become the
// program folder before the settings are written, and the replaced probe is removed after each
// test.
Q_DECLARE_METATYPE(QList<OpticalDevice>)

class TstDriveDiag : public QObject
{
    Q_OBJECT

private:
    // Files made by one test stay for the later ones, so no test may create archive.iso here:
    // fileDriveProblem() checks that it is absent.
    QTemporaryDir m_tmp;

    void writeConfig(const QByteArray &burner)
    {
        fm::writeFile(fm::settingsFilePath(), "[Burner]\r\n" + burner);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        fm::setAppDir(m_tmp.path() + QLatin1Char('/'));
    }

    // Qt Test runs this after each test function and data row, even a failed one, so the replaced
    // probe of recorderNotes() cannot leak into another test.
    void cleanup() { fm::setDeviceProbeForTest(nullptr); }

    void explainNoDrive_data()
    {
        QTest::addColumn<QList<OpticalDevice>>("devices");
        QTest::addColumn<QStringList>("expected"); // one fragment per sentence
        QTest::newRow("no drive at all")
            << QList<OpticalDevice>{}
            << QStringList{"No optical drive found: this computer shows no CD/DVD drive"};
        QTest::newRow("not allowed, the group may")
            << QList<OpticalDevice>{{"/dev/sr0", "cdrom", true, EACCES}}
            << QStringList{"The drive /dev/sr0 is there, but you may not open it: members of "
                           "the group \"cdrom\" may. Ask an administrator to add you to it "
                           "(usermod -aG cdrom "};
        // EPERM counts as a refusal just like EACCES. With groupMayOpen false, joining the group
        // would not help, so the sentence must not suggest it.
        QTest::newRow("not allowed, no group may")
            << QList<OpticalDevice>{{"/dev/sr1", "disk", false, EPERM}}
            << QStringList{"The drive /dev/sr1 is there, but you may not open it and no group "
                           "is allowed to (owner group \"disk\")"};
        QTest::newRow("in use") << QList<OpticalDevice>{{"/dev/sr0", "cdrom", true, EBUSY}}
                                << QStringList{"The drive /dev/sr0 is in use by another program"};
        QTest::newRow("two drives, one each")
            << QList<OpticalDevice>{{"/dev/sr0", "cdrom", true, EBUSY},
                                    {"/dev/sr1", "optical", true, EACCES}}
            << QStringList{"The drive /dev/sr0 is in use", "group \"optical\" may"};
        QTest::newRow("opens but not taken")
            << QList<OpticalDevice>{{"/dev/sr0", "cdrom", true, 0}}
            << QStringList{"The drive /dev/sr0 opens, but the drive scan did not take it"};
        // The fragment is the system's own text for the error number, so this row depends on the C
        // library's English messages.
        QTest::newRow("other error")
            << QList<OpticalDevice>{{"/dev/sr0", "cdrom", true, ENOMEDIUM}}
            << QStringList{"The drive /dev/sr0 cannot be opened: No medium found."};
    }

    // One sentence per device, and the drive library's own words after them.
    void explainNoDrive()
    {
        QFETCH(QList<OpticalDevice>, devices);
        QFETCH(QStringList, expected);
        const QStringList said = {"Cannot open busy device '/dev/sr0'"};
        const QStringList lines = fm::explainNoDrive(devices, said);
        // The extra line is the library's message: two devices give 2 + 1 = 3 lines, and an empty
        // device list still gives 1 + 1 = 2.
        QCOMPARE(lines.size(), expected.size() + 1);
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(lines.at(i).contains(expected.at(i)), qPrintable(lines.at(i)));
        QCOMPARE(lines.last(), QStringLiteral("Drive scan: Cannot open busy device '/dev/sr0'"));
    }

    // The probe on a folder that stands in for /dev: only sr* and scd*
    // entries, each with the group that owns it.
    void probeFindsOpticalDevicesOnly()
    {
        const QString dev = m_tmp.filePath("dev");
        QVERIFY(QDir().mkpath(dev));
        // The near misses pin the name rule: "sr" has no number and "srx1" has a letter before it.
        // Plain files are enough, as the probe does not insist on device nodes.
        for (const char *name : {"sr0", "scd1", "sda", "sr", "srx1", "tty0"}) {
            QFile f(dev + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The modes are set explicitly because the umask would alter those given at creation. 0660
        // lets the group read and write; 0604 lets others read but gives the group nothing, so
        // only the group bits can decide groupMayOpen.
        QVERIFY(chmod(QFile::encodeName(dev + "/sr0").constData(), 0660) == 0);
        QVERIFY(chmod(QFile::encodeName(dev + "/scd1").constData(), 0604) == 0);
        const QList<OpticalDevice> found = fm::probeOpticalDevices(dev);
        QCOMPARE(found.size(), 2);
        // Sorted by name, not by creation: scd1 comes before sr0 although sr0 was made first.
        QCOMPARE(found.at(0).path, dev + "/scd1");
        QCOMPARE(found.at(1).path, dev + "/sr0");
        struct stat st;
        QVERIFY(stat(QFile::encodeName(dev + "/sr0").constData(), &st) == 0);
        // Returns null when the group id has no name on this machine, hence the check before
        // gr_name is read.
        const group *g = getgrgid(st.st_gid);
        QVERIFY(g);
        QCOMPARE(found.at(1).group, QString::fromLocal8Bit(g->gr_name));
        QVERIFY(found.at(1).groupMayOpen);
        QVERIFY(!found.at(0).groupMayOpen);
    }

    void fileDriveProblem_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // empty: it can record
        QTest::newRow("folder missing")
            << "stdio:" + m_tmp.filePath("nowhere/archive.iso") << "nowhere does not exist";
        QTest::newRow("folder is a file")
            << "stdio:" + m_tmp.filePath("afile/archive.iso") << "afile does not exist";
        // Not writable even for an administrator.
        QTest::newRow("folder not writable") << "stdio:/proc/fm-archive.iso"
                                             << "the folder /proc may not be written";
        QTest::newRow("new file in a good folder")
            << "stdio:" + m_tmp.filePath("archive.iso") << QString();
        QTest::newRow("existing image") << "stdio:" + m_tmp.filePath("there.iso") << QString();
    }

    void fileDriveProblem()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // The unnamed QFile closes at the end of the statement and leaves an empty file. The data
        // rows only build paths, so both files must exist before the check below.
        QFile(m_tmp.filePath("afile")).open(QIODevice::WriteOnly);
        QFile(m_tmp.filePath("there.iso")).open(QIODevice::WriteOnly);
        const QString problem = fm::fileDriveProblem(address);
        if (expected.isEmpty()) {
            QCOMPARE(problem, QString());
            QVERIFY(!QFile::exists(m_tmp.filePath("archive.iso"))); // the check leaves nothing
        } else {
            QVERIFY2(problem.contains(expected), qPrintable(problem));
            QVERIFY(problem.contains(address));
        }
        // Names with a leading dot are listed only with QDir::Hidden; without it this check would
        // pass whatever was left behind.
        QCOMPARE(QDir(m_tmp.path()).entryList({".fmprobe*"}, QDir::Hidden | QDir::Files),
                 QStringList());
    }

    // The recorder's notes: the scan's explanation (through the probe seam)
    // and the configured image files that cannot record; none for good ones
    // or without a scan.
    void recorderNotes()
    {
        fm::setDeviceProbeForTest([] {
            return QList<OpticalDevice>{{"/dev/sr0", "cdrom", true, EACCES}};
        });
        writeConfig("ScanDrives=1\r\nDrive1=missing/a.iso\r\nDrive2=good.iso\r\n");
        fm::DiscRecorder b;
        QVERIFY(b.initializeDevices());
        QStringList notes = b.driveNotes();
        // Both configured images are listed as devices, even the one whose folder is missing; real
        // drives come on top.
        QVERIFY(b.deviceList().size() >= 2);
        if (b.deviceList().size() == 2) { // no real drive on this machine
            QVERIFY(!notes.isEmpty());
            QVERIFY2(notes.takeFirst().startsWith("The drive /dev/sr0 is there, but you may not"),
                     qPrintable(b.driveNotes().join('\n')));
            // How many messages the drive library gives depends on the machine, so they are
            // dropped before counting.
            while (!notes.isEmpty() && notes.first().startsWith("Drive scan: "))
                notes.removeFirst();
        }
        // Only Drive1 leaves a note; good.iso can be recorded and adds none.
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.at(0).contains("missing does not exist"), qPrintable(notes.at(0)));

        // The same recorder is initialized again, so the old notes must be cleared. The replaced
        // probe still reports a refused drive, which must stay unmentioned without a scan.
        writeConfig("ScanDrives=0\r\nDrive1=good.iso\r\n");
        QVERIFY(b.initializeDevices());
        QCOMPARE(b.driveNotes(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstDriveDiag)
#include "tst_drivediag.moc"
