// Finding the register from the windows: the settings dialog offers the
// detected ports (stable names first, details as tips, refreshed), the
// search runs from the Communication menu and from the dialog with the
// progress window, and a chosen result lands in the dialog unsaved until OK.
#include "app/CommSettingsDialog.h"
#include "app/FindResultDialog.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "base/Settings.h"
#include "link/PortDiscovery.h"
#include "link/RegisterLink.h"
#include "tests/common/ActWhen.h"
#include "tests/common/FreshStart.h"
#include "tests/common/SimPool.h"
#include "tests/common/TestFiles.h"
#include "widgets/RadioGroup.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <functional>

using namespace fm;

class TestFindFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    SimPool m_sims;
    std::unique_ptr<ProgramWindows> m_windows;
    ScriptedPortLister m_lister;

    MainWindow *main() const { return m_windows->mainWindow(); }
    CommSettingsDialog *dlg() const { return m_windows->commSettingsDialog(); }

    EcrSim &sim(bool silent, int rateIndex, const QString &link = QString())
    {
        return m_sims.start(silent, rateIndex,
                            link.isEmpty() ? QString()
                                           : m_dir->filePath(QStringLiteral("by-id/") + link));
    }
    static DetectedPort port(const QString &device, const QString &description = QString())
    {
        DetectedPort p;
        p.device = device;
        p.description = description;
        return p;
    }
    void writeCfg(const QByteArray &bytes) { writeFile(settingsFilePath(), bytes); }

    // Once cond holds (polled on the event loop, also inside modal loops), act.
    void when(const std::function<bool()> &cond, const std::function<void()> &act)
    {
        actWhen(this, cond, act);
    }
    static FindResultDialog *resultDialog()
    {
        return qobject_cast<FindResultDialog *>(QApplication::activeModalWidget());
    }
    bool dialogUp() const { return QApplication::activeModalWidget() == dlg(); }

private slots:
    void init()
    {
        QVERIFY(startFresh(m_dir));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("by-id")));
        m_lister = ScriptedPortLister();
        m_lister.byIdDir = m_dir->filePath(QStringLiteral("by-id"));
        setPortLister(&m_lister);
    }
    void cleanup()
    {
        m_windows.reset();
        setPortLister(nullptr);
        m_sims.clear();
    }

    void dialogOffersDetectedPorts()
    {
        EcrSim &usb = sim(false, 0, QStringLiteral("usb-FTDI_FT232R_A50285BI-if00-port0"));
        EcrSim &plain = sim(false, 0);
        DetectedPort adapter = port(usb.devicePath(), QStringLiteral("FT232R USB UART"));
        adapter.manufacturer = QStringLiteral("FTDI");
        adapter.serialNumber = QStringLiteral("A50285BI");
        m_lister.ports = {port(plain.devicePath()), adapter};
        writeCfg("[Comm]\nPort=2\nBaudRate=0\n");
        m_windows = std::make_unique<ProgramWindows>();

        QStringList items;
        QString adapterTip;
        int itemsAfterRefresh = 0;
        when([this] { return dialogUp(); },
             [&] {
                 for (int i = 0; i < dlg()->deviceCombo->count(); ++i)
                     items << dlg()->deviceCombo->itemText(i);
                 adapterTip = dlg()->deviceCombo->itemData(1, Qt::ToolTipRole).toString();
                 // An adapter plugged in while the dialog is open: the refresh shows it.
                 m_lister.ports << port(sim(true, 0).devicePath());
                 QTest::mouseClick(dlg()->refreshButton, Qt::LeftButton);
                 itemsAfterRefresh = dlg()->deviceCombo->count();
                 // COM2 picks the adapter from the list, COM3 gets its bare device typed in.
                 dlg()->deviceCombo->setCurrentIndex(1);
                 dlg()->portCombo->setCurrentIndex(3);
                 dlg()->deviceCombo->setEditText(usb.devicePath());
                 QTest::mouseClick(dlg()->okButton, Qt::LeftButton);
             });
        QVERIFY(dlg()->execute());
        const QString stable = usb.linkPath();
        QCOMPARE(items, (QStringList{plain.devicePath(), stable}));
        QCOMPARE(adapterTip, usb.devicePath() +
                                 QStringLiteral("\nFT232R USB UART\nFTDI\nSerial number A50285BI"));
        QCOMPARE(itemsAfterRefresh, 3);
        QCOMPARE(m_lister.calls, 2); // at the opening and by the refresh
        // Both entries are saved by the stable name, which survives a replug.
        QCOMPARE(portDeviceFor(QStringLiteral("COM2")), stable);
        QCOMPARE(portDeviceFor(QStringLiteral("COM3")), stable);
        QCOMPARE(settings().portIndex, 3);

        // Every opening looks again: the adapter pulled out (its by-id link
        // goes with it) is no longer offered.
        usb.stop();
        m_lister.ports.removeLast();
        m_lister.ports.removeLast();
        int count = -1;
        when([this] { return dialogUp(); },
             [&] {
                 count = dlg()->deviceCombo->count();
                 QTest::mouseClick(dlg()->cancelButton, Qt::LeftButton);
             });
        QVERIFY(!dlg()->execute());
        QCOMPARE(count, 1);
        QCOMPARE(m_lister.calls, 3);
    }

    // The first start (no port in SYSTEM.CFG): the default entry opens the
    // first port the machine has when its own device is not among them, and
    // OK in the settings keeps that choice for the next start.
    void firstStartOpensTheFirstDiscoveredPort_data()
    {
        QTest::addColumn<QByteArray>("cfg");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("opened"); // by the default entry, COM2
        QTest::newRow("first start, two ports")
            << QByteArray() << QStringList{"/dev/ttyUSB4", "/dev/ttyUSB5"} << "/dev/ttyUSB4";
        QTest::newRow("first start, no port") << QByteArray() << QStringList() << "/dev/ttyS1";
        QTest::newRow("first start, the default is there")
            << QByteArray() << QStringList{"/dev/ttyUSB4", "/dev/ttyS1"} << "/dev/ttyS1";
        QTest::newRow("port chosen before")
            << QByteArray("[Comm]\r\nPort=2\r\n") << QStringList{"/dev/ttyUSB4"} << "/dev/ttyS1";
    }
    void firstStartOpensTheFirstDiscoveredPort()
    {
        QFETCH(QByteArray, cfg);
        QFETCH(QStringList, ports);
        QFETCH(QString, opened);
        if (!cfg.isEmpty())
            writeCfg(cfg);
        for (const QString &device : ports)
            m_lister.ports << port(device);
        m_windows = std::make_unique<ProgramWindows>();
        QCOMPARE(commNameFor(settings().portIndex), QStringLiteral("COM2"));
        QCOMPARE(portDeviceFor(QStringLiteral("COM2")), opened);
        QString shown;
        when([this] { return dialogUp(); },
             [&] {
                 shown = dlg()->deviceCombo->currentText();
                 QTest::mouseClick(dlg()->okButton, Qt::LeftButton);
             });
        QVERIFY(dlg()->execute());
        QCOMPARE(shown, opened);
        // Saved: the next start opens the same.
        m_windows.reset();
        m_lister.ports.clear();
        m_windows = std::make_unique<ProgramWindows>();
        QCOMPARE(portDeviceFor(QStringLiteral("COM2")), opened);
    }

    // Communication > Find register: the search, the result list, the dialog
    // with the choice filled in; Cancel there leaves the file as it was.
    void findFromMenuThenCancel()
    {
        EcrSim &quiet = sim(true, 0);
        EcrSim &answering = sim(false, 2, QStringLiteral("usb-SIM-if00"));
        m_lister.ports = {port(quiet.devicePath()), port(answering.devicePath())};
        writeCfg("[Comm]\nPort=0\nBaudRate=4\n");
        const QByteArray before = readFile(settingsFilePath());
        m_windows = std::make_unique<ProgramWindows>();
        m_windows->registerLink()->handshakeWait = 100;
        m_windows->registerLink()->retryInterval = 300;
        m_windows->registerLink()->retryCount = 1;

        QStringList rows;
        QList<bool> enabled;
        QString summary;
        int portShown = -1, baudShown = -1;
        QString deviceShown;
        when([] { return resultDialog() != nullptr; },
             [&] {
                 FindResultDialog *r = resultDialog();
                 for (int i = 0; i < r->resultList->count(); ++i) {
                     rows << r->resultList->item(i)->text();
                     enabled << r->resultList->item(i)->flags().testFlag(Qt::ItemIsEnabled);
                 }
                 summary = r->summaryLabel->text();
                 QTest::mouseClick(r->useButton, Qt::LeftButton);
                 when([this] { return dialogUp(); },
                      [&] {
                          portShown = dlg()->portCombo->currentIndex();
                          baudShown = dlg()->baudRateGroup->itemIndex();
                          deviceShown = dlg()->deviceCombo->currentText();
                          QTest::mouseClick(dlg()->cancelButton, Qt::LeftButton);
                      });
             });
        main()->findAction->trigger();

        QCOMPARE(rows,
                 (QStringList{quiet.devicePath() + QStringLiteral("\n    no answer"),
                              answering.linkPath() +
                                  QStringLiteral("\n    register QRV SIM-1 at 38400 bit/s")}));
        QCOMPARE(enabled, (QList<bool>{false, true}));
        QCOMPARE(summary,
                 QStringLiteral("Register found on 1 of 2 ports. Choose the port to use:"));
        QCOMPARE(portShown, 1); // "None" became COM1
        QCOMPARE(baudShown, 2);
        QCOMPARE(deviceShown, answering.linkPath());
        QCOMPARE(readFile(settingsFilePath()), before);
        QVERIFY(!m_windows->registerLink()->isActive());
        QVERIFY(main()->isEnabled());
    }

    // Find inside the settings dialog, opened by the Settings tool button: the
    // progress window takes Cancel over the modal dialog; after a cancelled
    // search nothing changes; a second search's choice is saved by OK.
    void findInDialogCancelThenUse()
    {
        EcrSim &answering = sim(false, 2, QStringLiteral("usb-SIM-if00"));
        EcrSim &quiet = sim(true, 0);
        m_lister.ports = {port(answering.devicePath()), port(quiet.devicePath())};
        writeCfg("[Comm]\nPort=2\nBaudRate=0\n");
        m_windows = std::make_unique<ProgramWindows>();
        ProgressWindow *progress = m_windows->progressWindow();
        m_windows->registerLink()->handshakeWait = 150;
        m_windows->registerLink()->retryInterval = 300;
        m_windows->registerLink()->retryCount = 1;

        QStringList cancelledRows;
        bool progressOnTop = false;
        QString afterCancel;
        int baudAfterCancel = -1;
        when([this] { return dialogUp(); },
             [&] {
                 // First search: cancelled from the progress window on the silent port.
                 when(
                     [&] {
                         return progress->isVisible() &&
                                progress->statusLabel()->text().contains(quiet.devicePath());
                     },
                     [&] {
                         // Over the modal dialog only a modal progress window takes input.
                         progressOnTop = QApplication::activeModalWidget() == progress;
                         QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
                     });
                 when([] { return resultDialog() != nullptr; },
                      [&] {
                          for (int i = 0; i < resultDialog()->resultList->count(); ++i)
                              cancelledRows << resultDialog()->resultList->item(i)->text();
                          QTest::mouseClick(resultDialog()->closeButton, Qt::LeftButton);
                      });
                 QTest::mouseClick(dlg()->findButton, Qt::LeftButton);
                 afterCancel = dlg()->deviceCombo->currentText();
                 baudAfterCancel = dlg()->baudRateGroup->itemIndex();

                 // Second search, to the end: use the register.
                 when([] { return resultDialog() != nullptr; },
                      [&] { QTest::mouseClick(resultDialog()->useButton, Qt::LeftButton); });
                 QTest::mouseClick(dlg()->findButton, Qt::LeftButton);
                 QTest::mouseClick(dlg()->okButton, Qt::LeftButton);
             });
        // Opened the way the user does: the Settings tool button.
        main()->show();
        QTest::mouseClick(main()->commButton, Qt::LeftButton);

        QVERIFY(progressOnTop);
        QCOMPARE(cancelledRows.size(), 2);
        QVERIFY2(cancelledRows[0].endsWith(QStringLiteral("at 38400 bit/s")),
                 qPrintable(cancelledRows[0]));
        QCOMPARE(cancelledRows[1],
                 quiet.devicePath() + QStringLiteral("\n    not tried: cancelled"));
        QCOMPARE(afterCancel, QStringLiteral("/dev/ttyS1")); // COM2's default, untouched
        QCOMPARE(baudAfterCancel, 0);
        QCOMPARE(settings().portIndex, 2);
        QCOMPARE(settings().baudIndex, 2);
        QCOMPARE(portDeviceFor(QStringLiteral("COM2")), answering.linkPath());
        QVERIFY(!progress->isVisible());
    }
};

QTEST_MAIN(TestFindFlow)
#include "tst_findflow.moc"
