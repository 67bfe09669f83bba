#include "app/CommDlg.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "tests/common/FreshStart.h"
#include "widgets/RadioGroup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

// The communication settings dialog: what it shows from SYSTEM.CFG, what OK
// and Cancel write, and the device each port entry opens.
class TestCommDlg : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    void writeCfg(const QByteArray &bytes)
    {
        QFile f(fm::settingsFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readCfg()
    {
        QFile f(fm::settingsFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Runs Execute() with the operator's actions done inside the modal loop.
    static bool execute(TCommDlg &dlg, const std::function<void(TCommDlg &)> &operatorActs)
    {
        QTimer::singleShot(0, &dlg, [&] { operatorActs(dlg); });
        return dlg.Execute();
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
        TCommDlg dlg;
        int port = -99, baud = -99;
        QString shownBaudText;
        QVERIFY(execute(dlg, [&](TCommDlg &d) {
            port = d.PortCB->currentIndex();
            baud = d.BaudRateRG->itemIndex();
            shownBaudText = d.BaudRateRG->itemText(baud);
            d.OKBtn->click();
        }));
        QCOMPARE(port, portShown);
        QCOMPARE(baud, baudShown);
        QCOMPARE(shownBaudText, baudText);
        // OK stores whatever the lists show; no selection is stored as -1.
        QCOMPARE(fm::settings().PortIndex, portShown);
        QCOMPARE(fm::settings().BaudIndex, baudShown);
        const QByteArray after = readCfg();
        QVERIFY2(after.contains("Port=" + QByteArray::number(portShown)), after);
        QVERIFY2(after.contains("BaudRate=" + QByteArray::number(baudShown)), after);
    }

    // Cancel: the values read from the file stay in memory, the file is untouched.
    void cancelKeepsEditedValues()
    {
        const QByteArray cfg = "; hand edited\r\n[Comm]\r\nPort=3\r\nBaudRate=4\r\n";
        writeCfg(cfg);
        fm::settings().PortIndex = 1;
        fm::settings().BaudIndex = 0;
        TCommDlg dlg;
        QVERIFY(!execute(dlg, [](TCommDlg &d) {
            d.PortCB->setCurrentIndex(1);
            d.BaudRateRG->button(0)->click();
            d.CancelBtn->click();
        }));
        QCOMPARE(fm::settings().PortIndex, 3);
        QCOMPARE(fm::settings().BaudIndex, 4);
        QCOMPARE(readCfg(), cfg);
    }

    // OK writes Port and BaudRate and leaves every other byte as it was.
    void okKeepsOtherLines()
    {
        writeCfg("[Print]\r\nPages=3\r\n; keep me\r\n[Other]\r\nx = 1\r\n");
        TCommDlg dlg;
        QVERIFY(execute(dlg, [](TCommDlg &d) {
            d.PortCB->setCurrentIndex(1);
            d.BaudRateRG->button(4)->click();
            d.OKBtn->click();
        }));
        QCOMPARE(readCfg(), QByteArray("[Print]\r\nPages=3\r\n; keep me\r\n[Other]\r\nx = 1\r\n"
                                       "[Comm]\r\nPort=1\r\nBaudRate=4\r\n"));
        // And the next opening shows it.
        TCommDlg again;
        int port = -1, baud = -1;
        QVERIFY(!execute(again, [&](TCommDlg &d) {
            port = d.PortCB->currentIndex();
            baud = d.BaudRateRG->itemIndex();
            d.CancelBtn->click();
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
        TCommDlg dlg;
        QVERIFY(execute(dlg, [](TCommDlg &d) {
            d.PortCB->setCurrentIndex(3);
            d.BaudRateRG->button(1)->click();
            d.OKBtn->click();
        }));
        const auto shown = fm::Messages::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, fm::Messages::Critical);
        QVERIFY2(shown.first().text.contains(fm::settingsFilePath()),
                 qPrintable(shown.first().text));
        QCOMPARE(fm::settings().PortIndex, 3);
        QCOMPARE(fm::settings().BaudIndex, 1);
    }

    // Enter accepts the dialog with what it shows, also after the device list
    // was opened and closed: the device field keeps the configured path.
    void enterAcceptsWhatIsShown()
    {
        writeCfg("[Comm]\nPort=1\nBaudRate=0\n[Ports]\nCOM1=/tmp/ecr.tty\n");
        TCommDlg dlg;
        dlg.DeviceCB->insertItem(0, "/dev/ttyS0");
        QVERIFY(!execute(dlg, [](TCommDlg &d) {
            d.DeviceCB->showPopup();
            QTest::keyClick(d.DeviceCB->view(), Qt::Key_Escape);
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        QString shown;
        bool hung = false;
        const bool accepted = execute(dlg, [&](TCommDlg &d) {
            shown = d.DeviceCB->currentText();
            d.DeviceCB->setFocus();
            d.DeviceCB->lineEdit()->selectAll();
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
        TCommDlg dlg;
        QString shownCom1, shownCom2, shownNone;
        bool noneEnabled = true;
        QVERIFY(execute(dlg, [&](TCommDlg &d) {
            shownCom1 = d.DeviceCB->currentText();
            d.PortCB->setCurrentIndex(2);
            shownCom2 = d.DeviceCB->currentText();
            d.PortCB->setCurrentIndex(0);
            shownNone = d.DeviceCB->currentText();
            noneEnabled = d.DeviceCB->isEnabled();
            d.PortCB->setCurrentIndex(1);
            d.DeviceCB->setEditText("/dev/ttyUSB3");
            d.PortCB->setCurrentIndex(4); // the edit of COM1 is kept while browsing
            d.PortCB->setCurrentIndex(1);
            d.OKBtn->click();
        }));
#ifdef Q_OS_WIN
        QCOMPARE(shownCom1, QString("COM1"));
#else
        QCOMPARE(shownCom1, QString("/dev/ttyS0"));
#endif
        QCOMPARE(shownCom2, QString("/dev/ttyACM0"));
        QCOMPARE(shownNone, QString());
        QVERIFY(!noneEnabled);
        QCOMPARE(fm::settings().PortIndex, 1);
        QCOMPARE(fm::portDeviceFor("COM1"), QString("/dev/ttyUSB3"));
        QCOMPARE(fm::portDeviceFor("COM2"), QString("/dev/ttyACM0"));
        // Entries the operator did not touch are not written.
        QVERIFY(!readCfg().contains("COM3"));
    }
};

QTEST_MAIN(TestCommDlg)
#include "tst_commdlg.moc"
