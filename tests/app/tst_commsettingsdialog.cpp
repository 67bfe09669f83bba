#include "app/CommSettingsDialog.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "link/PortDiscovery.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "widgets/RadioGroup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace fm;

// The communication settings dialog: what it shows from SYSTEM.CFG, what OK
// and Cancel write, and the device each port entry opens.
class TestCommSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    static void writeCfg(const QByteArray &bytes) { writeFile(fm::settingsFilePath(), bytes); }
    static QByteArray readCfg() { return readFile(fm::settingsFilePath()); }

    // Runs Execute() with the operator's actions done inside the modal loop.
    static bool execute(CommSettingsDialog &dlg,
                        const std::function<void(CommSettingsDialog &)> &operatorActs)
    {
        QTimer::singleShot(0, &dlg, [&] { operatorActs(dlg); });
        return dlg.execute();
    }

private slots:
    void init()
    {
        QVERIFY(fm::startFresh(m_dir));
        fm::settings() = fm::Settings();
    }

    // What the lists show for stored indexes, and what OK then stores.
    void shownSelection_data()
    {
        QTest::addColumn<QByteArray>("cfg");
        QTest::addColumn<int>("portShown");
        QTest::addColumn<int>("baudShown");
        QTest::addColumn<QString>("baudText");
        QTest::newRow("no file: defaults") << QByteArray() << 2 << 0 << "9600";
        QTest::newRow("edited by hand")
            << QByteArray("[Comm]\nPort=4\nBaudRate=3\n") << 4 << 3 << "57600";
        QTest::newRow("speed above 4 shows 115200")
            << QByteArray("[Comm]\nPort=1\nBaudRate=9\n") << 1 << 4 << "115200";
        QTest::newRow("negative speed: no selection")
            << QByteArray("[Comm]\nPort=1\nBaudRate=-2\n") << 1 << -1 << "";
        QTest::newRow("port above 4: no selection")
            << QByteArray("[Comm]\nPort=7\nBaudRate=1\n") << -1 << 1 << "19200";
        QTest::newRow("negative port: no selection")
            << QByteArray("[Comm]\nPort=-1\nBaudRate=1\n") << -1 << 1 << "19200";
    }

    void shownSelection()
    {
        QFETCH(QByteArray, cfg);
        QFETCH(int, portShown);
        QFETCH(int, baudShown);
        QFETCH(QString, baudText);
        if (!cfg.isEmpty())
            writeCfg(cfg);
        CommSettingsDialog dlg;
        int port = -99, baud = -99;
        QString shownBaudText;
        QVERIFY(execute(dlg, [&](CommSettingsDialog &d) {
            port = d.portCombo->currentIndex();
            baud = d.baudRateGroup->itemIndex();
            shownBaudText = d.baudRateGroup->itemText(baud);
            d.okButton->click();
        }));
        QCOMPARE(port, portShown);
        QCOMPARE(baud, baudShown);
        QCOMPARE(shownBaudText, baudText);
        // OK stores whatever the lists show; no selection is stored as -1.
        QCOMPARE(fm::settings().portIndex, portShown);
        QCOMPARE(fm::settings().baudIndex, baudShown);
        const QByteArray after = readCfg();
        QVERIFY2(after.contains("Port=" + QByteArray::number(portShown)), after);
        QVERIFY2(after.contains("BaudRate=" + QByteArray::number(baudShown)), after);
    }

    // The two drop-downs have labels (a screen reader on Linux names a
    // drop-down by its label): they say the names a language file gave.
    void dropDownsAreLabelled()
    {
        CommSettingsDialog dlg;
        dlg.portCombo->setAccessibleName(QStringLiteral("Θύρα"));
        dlg.deviceCombo->setAccessibleName(QStringLiteral("Συσκευή"));
        QString portLabel, deviceLabel;
        QVERIFY(!execute(dlg, [&](CommSettingsDialog &d) {
            portLabel = d.portLabel->text();
            deviceLabel = d.deviceLabel->text();
            d.cancelButton->click();
        }));
        QCOMPARE(dlg.portLabel->buddy(), dlg.portCombo);
        QCOMPARE(dlg.deviceLabel->buddy(), dlg.deviceCombo);
        QCOMPARE(portLabel, QStringLiteral("Θύρα"));
        QCOMPARE(deviceLabel, QStringLiteral("Συσκευή"));
        // Above their drop-downs, inside the window, clear of each other.
        for (auto [label, combo] : {std::pair<QWidget *, QWidget *>{dlg.portLabel, dlg.portCombo},
                                    {dlg.deviceLabel, dlg.deviceCombo}}) {
            QVERIFY(dlg.rect().contains(label->geometry()));
            QVERIFY(label->geometry().bottom() < combo->geometry().top());
            QVERIFY(!label->geometry().intersects(dlg.baudRateGroup->geometry()));
            QVERIFY(!label->geometry().intersects(dlg.stopBitsGroup->geometry()));
            QVERIFY(!label->geometry().intersects(dlg.parityGroup->geometry()));
        }
        QVERIFY(dlg.rect().contains(dlg.okButton->geometry()));
    }

    // Find searches the device typed into the device field too, first, and
    // not a second time under the name the system lists it by.
    void findTriesTheTypedDevice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("searched");
        QTest::newRow("nothing typed") << QString() << QStringList();
        QTest::newRow("COM1's own default") << "/dev/ttyS0" << QStringList();
        QTest::newRow("a pseudo-terminal") << "/tmp/ecr.tty" << QStringList{"/tmp/ecr.tty"};
    }
    void findTriesTheTypedDevice()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, searched);
        ScriptedPortLister lister;
        setPortLister(&lister);
        CommSettingsDialog dlg;
        dlg.refreshPorts();
        dlg.portCombo->setCurrentIndex(1);
        dlg.deviceCombo->setEditText(typed);
        QCOMPARE(dlg.portsToSearch(), searched);
        // A detected port comes after it, and the typed one is not searched twice.
        DetectedPort listed;
        listed.device = QStringLiteral("/dev/ttyUSB7");
        lister.ports = {listed};
        dlg.refreshPorts();
        dlg.deviceCombo->setEditText(typed.isEmpty() ? QString() : typed);
        QCOMPARE(dlg.portsToSearch(), searched + QStringList{"/dev/ttyUSB7"});
        dlg.deviceCombo->setEditText(QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(dlg.portsToSearch(), QStringList{"/dev/ttyUSB7"});
        setPortLister(nullptr);
    }

    // The focus in the rate group is on the checked rate: at the opening and
    // after a choice put in by the program (Find) while the group had it.
    void focusIsOnTheCheckedRate()
    {
        writeCfg("[Comm]\r\nPort=1\r\nBaudRate=3\r\n");
        CommSettingsDialog dlg;
        QWidget *atOpening = nullptr;
        QWidget *afterChoice = nullptr;
        QWidget *afterTabRound = nullptr;
        QVERIFY(!execute(dlg, [&](CommSettingsDialog &d) {
            if (QTest::qWaitForWindowActive(&d))
                atOpening = d.focusWidget();
            // The focus on another rate (a click), then Find puts in its choice.
            d.baudRateGroup->button(0)->setFocus(Qt::MouseFocusReason);
            d.applyChoice(QStringLiteral("/dev/ttyUSB0"), 1);
            afterChoice = d.focusWidget();
            // Round by Tab from OK until a rate has the focus again.
            d.okButton->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 12 && !qobject_cast<QRadioButton *>(d.focusWidget()); ++i)
                QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            afterTabRound = d.focusWidget();
            d.cancelButton->click();
        }));
        QCOMPARE(atOpening, dlg.baudRateGroup->button(3));
        QCOMPARE(afterChoice, dlg.baudRateGroup->button(1));
        QCOMPARE(afterTabRound, dlg.baudRateGroup->button(1));
    }

    // Cancel: the values read from the file stay in memory, the file is untouched.
    void cancelKeepsEditedValues()
    {
        const QByteArray cfg = "; hand edited\r\n[Comm]\r\nPort=3\r\nBaudRate=4\r\n";
        writeCfg(cfg);
        fm::settings().portIndex = 1;
        fm::settings().baudIndex = 0;
        CommSettingsDialog dlg;
        QVERIFY(!execute(dlg, [](CommSettingsDialog &d) {
            d.portCombo->setCurrentIndex(1);
            d.baudRateGroup->button(0)->click();
            d.cancelButton->click();
        }));
        QCOMPARE(fm::settings().portIndex, 3);
        QCOMPARE(fm::settings().baudIndex, 4);
        QCOMPARE(readCfg(), cfg);
    }

    // OK writes Port and BaudRate and leaves every other byte as it was.
    void okKeepsOtherLines()
    {
        writeCfg("[Print]\r\nPages=3\r\n; keep me\r\n[Other]\r\nx = 1\r\n");
        CommSettingsDialog dlg;
        QVERIFY(execute(dlg, [](CommSettingsDialog &d) {
            d.portCombo->setCurrentIndex(1);
            d.baudRateGroup->button(4)->click();
            d.okButton->click();
        }));
        QCOMPARE(readCfg(), QByteArray("[Print]\r\nPages=3\r\n; keep me\r\n[Other]\r\nx = 1\r\n"
                                       "[Comm]\r\nPort=1\r\nBaudRate=4\r\n"));
        // And the next opening shows it.
        CommSettingsDialog again;
        int port = -1, baud = -1;
        QVERIFY(!execute(again, [&](CommSettingsDialog &d) {
            port = d.portCombo->currentIndex();
            baud = d.baudRateGroup->itemIndex();
            d.cancelButton->click();
        }));
        QCOMPARE(port, 1);
        QCOMPARE(baud, 4);
    }

    // A file that cannot be written: an error box naming the file; the new
    // values are in memory all the same.
    void writeFailureNamesTheFile()
    {
        QVERIFY(
            QDir(m_dir->path()).mkdir("SYSTEM.CFG")); // a folder in its place cannot be replaced
        CommSettingsDialog dlg;
        QVERIFY(execute(dlg, [](CommSettingsDialog &d) {
            d.portCombo->setCurrentIndex(3);
            d.baudRateGroup->button(1)->click();
            d.okButton->click();
        }));
        const auto shown = fm::Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, fm::Messages::Critical);
        QVERIFY2(shown.first().text.contains(fm::settingsFilePath()),
                 qPrintable(shown.first().text));
        QCOMPARE(fm::settings().portIndex, 3);
        QCOMPARE(fm::settings().baudIndex, 1);
    }

    // Enter accepts the dialog with what it shows, also after the device list
    // was opened and closed: the device field keeps the configured path.
    void enterAcceptsWhatIsShown()
    {
        writeCfg("[Comm]\nPort=1\nBaudRate=0\n[Ports]\nCOM1=/tmp/ecr.tty\n");
        CommSettingsDialog dlg;
        dlg.deviceCombo->insertItem(0, "/dev/ttyS0");
        QVERIFY(!execute(dlg, [](CommSettingsDialog &d) {
            d.deviceCombo->showPopup();
            QTest::keyClick(d.deviceCombo->view(), Qt::Key_Escape);
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        QString shown;
        bool hung = false;
        const bool accepted = execute(dlg, [&](CommSettingsDialog &d) {
            shown = d.deviceCombo->currentText();
            d.deviceCombo->setFocus();
            d.deviceCombo->lineEdit()->selectAll();
            // As the window system delivers it: to the focus widget.
            QVERIFY(d.focusWidget());
            QTest::keyClick(d.focusWidget(), Qt::Key_Return);
            if (d.isVisible()) {
                hung = true;
                d.reject();
            }
        });
        QVERIFY(!hung);
        QVERIFY(accepted);
        QCOMPARE(shown, QString("/tmp/ecr.tty"));
        QCOMPARE(fm::portDeviceFor("COM1"), QString("/tmp/ecr.tty"));
        QVERIFY(!readCfg().contains("ttyS0"));
    }

    // Each entry shows the device it opens; the operator can point one at
    // another device, which is kept in SYSTEM.CFG and used from then on.
    void pointEntryAtDevice()
    {
        writeCfg("[Comm]\nPort=1\nBaudRate=0\n[Ports]\nCOM2=/dev/ttyACM0\n");
        CommSettingsDialog dlg;
        QString shownCom1, shownCom2, shownNone;
        bool noneEnabled = true;
        QVERIFY(execute(dlg, [&](CommSettingsDialog &d) {
            shownCom1 = d.deviceCombo->currentText();
            d.portCombo->setCurrentIndex(2);
            shownCom2 = d.deviceCombo->currentText();
            d.portCombo->setCurrentIndex(0);
            shownNone = d.deviceCombo->currentText();
            noneEnabled = d.deviceCombo->isEnabled();
            d.portCombo->setCurrentIndex(1);
            d.deviceCombo->setEditText("/dev/ttyUSB3");
            d.portCombo->setCurrentIndex(4); // the edit of COM1 is kept while browsing
            d.portCombo->setCurrentIndex(1);
            d.okButton->click();
        }));
#ifdef Q_OS_WIN
        QCOMPARE(shownCom1, QString("COM1"));
#else
        QCOMPARE(shownCom1, QString("/dev/ttyS0"));
#endif
        QCOMPARE(shownCom2, QString("/dev/ttyACM0"));
        QCOMPARE(shownNone, QString());
        QVERIFY(!noneEnabled);
        QCOMPARE(fm::settings().portIndex, 1);
        QCOMPARE(fm::portDeviceFor("COM1"), QString("/dev/ttyUSB3"));
        QCOMPARE(fm::portDeviceFor("COM2"), QString("/dev/ttyACM0"));
        // Entries the operator did not touch are not written.
        QVERIFY(!readCfg().contains("COM3"));
    }

    // A register behind a serial device server is typed into the device
    // field as a network port name; the entry keeps it as typed.
    void typedNetworkPort_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("rfc2217 by address") << "rfc2217://192.168.1.20:4001";
        QTest::newRow("raw tcp by name") << "tcp://ecr-box.shop.lan:3001";
        QTest::newRow("rfc2217 ipv6") << "rfc2217://[fd00::20]:2217";
    }
    void typedNetworkPort()
    {
        QFETCH(QString, typed);
        writeCfg("[Comm]\nPort=3\nBaudRate=0\n");
        CommSettingsDialog dlg;
        QVERIFY(execute(dlg, [&](CommSettingsDialog &d) {
            d.deviceCombo->setEditText(typed);
            d.okButton->click();
        }));
        QCOMPARE(fm::portDeviceFor("COM3"), typed);
        QString shown;
        QVERIFY(execute(dlg, [&](CommSettingsDialog &d) {
            shown = d.deviceCombo->currentText();
            d.okButton->click();
        }));
        QCOMPARE(shown, typed);
    }
};

QTEST_MAIN(TestCommSettingsDialog)
#include "tst_commsettingsdialog.moc"
