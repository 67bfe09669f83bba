#include "app/CommDlg.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStyle>

TCommDlg::TCommDlg(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("CommDlg"));
    setWindowTitle(QStringLiteral("Communication setting"));
    setFixedSize(317, 224);

    BaudRateRG =
        new TRadioGroup(QStringLiteral("&Baud rate"),
                        {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                         QStringLiteral("57600"), QStringLiteral("115200")},
                        2, this);
    BaudRateRG->setObjectName(QStringLiteral("BaudRateRG"));
    BaudRateRG->setGeometry(8, 8, 176, 96);

    ParityRG =
        new TRadioGroup(QStringLiteral("&Parity"),
                        {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                         QStringLiteral("Mark"), QStringLiteral("Space")},
                        1, this);
    ParityRG->setObjectName(QStringLiteral("ParityRG"));
    ParityRG->setGeometry(192, 8, 117, 144);
    ParityRG->setItemIndex(0);
    ParityRG->setEnabled(false); // the line's other settings are fixed

    StopBitsRG =
        new TRadioGroup(QStringLiteral("&StopBits"),
                        {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")}, 3, this);
    StopBitsRG->setObjectName(QStringLiteral("StopBitsRG"));
    StopBitsRG->setGeometry(8, 106, 176, 46);
    StopBitsRG->setItemIndex(0);
    StopBitsRG->setEnabled(false);

    PortCB = new QComboBox(this);
    PortCB->setObjectName(QStringLiteral("PortCB"));
    PortCB->addItems({QStringLiteral("None"), QStringLiteral("COM1"), QStringLiteral("COM2"),
                      QStringLiteral("COM3"), QStringLiteral("COM4")});
    PortCB->setGeometry(8, 160, 80, 24);

    // Unnamed on purpose: a sign, not a text the language files address.
    auto *arrow = new QLabel(QStringLiteral("\u2192"), this);
    arrow->setGeometry(94, 160, 14, 24);

    DeviceCB = new QComboBox(this);
    DeviceCB->setObjectName(QStringLiteral("DeviceCB"));
    DeviceCB->setEditable(true);
    DeviceCB->setInsertPolicy(QComboBox::NoInsert);
    DeviceCB->setGeometry(110, 160, 199, 24);
    DeviceCB->setToolTip(
        QStringLiteral("The device this port entry opens. Pick or type another one "
                       "(for example a USB serial adapter) to use it for this entry."));
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        DeviceCB->addItem(info.systemLocation());

    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(142, 192, 80, 26);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(229, 192, 80, 26);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(PortCB, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int entry) {
        keepEditedDevice();
        showDeviceOf(entry);
    });
}

void TCommDlg::keepEditedDevice()
{
    if (m_shownEntry >= 1 && m_shownEntry <= 4)
        m_devices[m_shownEntry] = DeviceCB->currentText().trimmed();
}

void TCommDlg::showDeviceOf(int entry)
{
    m_shownEntry = entry;
    const bool hasDevice = entry >= 1 && entry <= 4;
    DeviceCB->setEnabled(hasDevice);
    DeviceCB->setEditText(hasDevice ? m_devices.value(entry) : QString());
}

void TCommDlg::saveDevices()
{
    for (int n = 1; n <= 4; ++n) {
        const QString device = m_devices.value(n);
        if (device != m_original.value(n))
            fm::savePortDevice(fm::commNameFor(n), device);
    }
}

bool TCommDlg::Execute()
{
    fm::Settings &s = fm::settings();
    fm::reloadCommSettings();

    m_devices.clear();
    for (int n = 1; n <= 4; ++n)
        m_devices[n] = fm::portDeviceFor(fm::commNameFor(n));
    m_original = m_devices;
    m_shownEntry = -1;

    BaudRateRG->setItemIndex(s.BaudIndex);
    {
        const QSignalBlocker block(PortCB);
        PortCB->setCurrentIndex(s.PortIndex >= 0 && s.PortIndex < PortCB->count() ? s.PortIndex
                                                                                  : -1);
    }
    showDeviceOf(PortCB->currentIndex());

    if (exec() != QDialog::Accepted)
        return false;

    keepEditedDevice();
    s.PortIndex = PortCB->currentIndex();
    s.BaudIndex = BaudRateRG->itemIndex();
    try {
        fm::saveCommSettings(s.PortIndex, s.BaudIndex);
        saveDevices();
    } catch (const fm::FileError &e) {
        fm::Messages::error(e.message());
    }
    return true;
}
