/*
 * Lets the operator choose a port entry, its device and the line speed. Execute() drives it: it
 * rereads the settings, fills m_devices and m_original, shows the current entry, looks up the
 * ports and runs the dialog modally. One device field serves four entries, so m_shownEntry records
 * whose text it holds, and keepEditedDevice() must store that text before showDeviceOf() loads
 * another. Edits stay in m_devices until OK, when the devices that differ from m_original are
 * written.
 */
#include "app/CommDlg.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "widgets/RadioGroup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
const QString kDeviceTip =
    QStringLiteral("The device this port entry opens. Pick or type another one "
                   "(for example a USB serial adapter) to use it for this entry.");
} // namespace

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
    // Parity and stop bits are for display only: Execute() neither loads nor saves them.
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
    // Typed text stays in the field and does not become a list entry, so the list holds only
    // detected ports.
    DeviceCB->setInsertPolicy(QComboBox::NoInsert);
    DeviceCB->setGeometry(110, 160, 171, 24);
    DeviceCB->setToolTip(kDeviceTip);

    RefreshBtn = new QToolButton(this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    RefreshBtn->setGeometry(285, 160, 24, 24);
    RefreshBtn->setToolTip(
        QStringLiteral("Look for serial ports again (after plugging in an adapter)"));

    FindBtn = new QPushButton(QStringLiteral("&Find..."), this);
    FindBtn->setObjectName(QStringLiteral("FindBtn"));
    FindBtn->setGeometry(8, 192, 80, 26);
    FindBtn->setToolTip(QStringLiteral(
        "Look for the register on every port; ports in use by other programs are left alone"));

    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(142, 192, 80, 26);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(229, 192, 80, 26);

    // Enter in the device field would go to the drop-down, which matches the
    // text against its list (a field emptied or left as the list's first
    // entry); here it accepts the dialog with what the field shows. Keys
    // reach the combo box, the focus widget, which hands them to its line
    // edit past any filter, so both are watched.
    DeviceCB->installEventFilter(this);
    DeviceCB->lineEdit()->installEventFilter(this);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(RefreshBtn, &QToolButton::clicked, this, &TCommDlg::refreshPorts);
    connect(FindBtn, &QPushButton::clicked, this, &TCommDlg::findRequested);
    connect(DeviceCB, &QComboBox::currentTextChanged, this, &TCommDlg::showDeviceDetails);
    // The order matters: going from COM1 to COM2, the field's text is stored under entry 1 while
    // m_shownEntry is still 1, and only then is entry 2 loaded. Swapped, COM1's edit would be
    // lost.
    connect(PortCB, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int entry) {
        keepEditedDevice();
        showDeviceOf(entry);
    });
}

bool TCommDlg::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == DeviceCB || watched == DeviceCB->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // While the list is open, Enter keeps its normal handling. Otherwise returning true stops
        // the combo box from handling the key as well.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !DeviceCB->view()->isVisible()) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCommDlg::keepEditedDevice()
{
    // Entry 0 ("None") and -1 (nothing shown) have no device, so the field's text is dropped for
    // them.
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

void TCommDlg::refreshPorts()
{
    m_ports = fm::portLister().listPorts();
    // Taken before clear(), which empties the field. Adding the first item to the empty list would
    // then select it and put its name there, so the text is restored after the loop.
    const QString shown = DeviceCB->currentText();
    {
        // Keeps the rebuild's passing texts from reaching showDeviceDetails(); it is called once
        // at the end instead.
        const QSignalBlocker block(DeviceCB);
        DeviceCB->clear();
        for (const fm::DetectedPort &p : std::as_const(m_ports)) {
            DeviceCB->addItem(p.preferredName());
            QString tip = p.device;
            if (!p.details().isEmpty())
                tip += QLatin1Char('\n') + p.details();
            DeviceCB->setItemData(DeviceCB->count() - 1, tip, Qt::ToolTipRole);
        }
        DeviceCB->setEditText(shown);
    }
    // The stable names are long: let the list open wider than the box.
    DeviceCB->view()->setMinimumWidth(DeviceCB->view()->sizeHintForColumn(0) + 24);
    showDeviceDetails();
}

void TCommDlg::showDeviceDetails()
{
    // Looked up by text because setEditText() changes the field without moving the current index.
    // A device that is not in the list gives -1 and shows only the general hint.
    const int at = DeviceCB->findText(DeviceCB->currentText());
    const QString tip = at >= 0 ? DeviceCB->itemData(at, Qt::ToolTipRole).toString() : QString();
    DeviceCB->setToolTip(tip.isEmpty() ? kDeviceTip : tip + QStringLiteral("\n\n") + kDeviceTip);
}

QStringList TCommDlg::portsToSearch() const
{
    // Uses the result of the last refreshPorts(), with the same names the list offers; it does not
    // look for ports again.
    QStringList names;
    for (const fm::DetectedPort &p : m_ports)
        names << p.preferredName();
    return names;
}

void TCommDlg::setPendingChoice(const QString &device, int baudIndex)
{
    m_pendingDevice = device;
    m_pendingBaud = baudIndex;
}

void TCommDlg::applyChoice(const QString &device, int baudIndex)
{
    // Covers both "None" (0) and no selection (-1). The port must change first, since that loads
    // the entry's stored device into the field and would overwrite the new one.
    if (PortCB->currentIndex() < 1)
        PortCB->setCurrentIndex(1);
    DeviceCB->setEditText(device);
    keepEditedDevice();
    // A negative index leaves the speed as it is.
    if (baudIndex >= 0)
        BaudRateRG->setItemIndex(baudIndex);
}

void TCommDlg::saveDevices()
{
    for (int n = 1; n <= 4; ++n) {
        // A USB adapter is saved by its stable name, so that the entry still
        // opens it after a replug in another socket.
        const QString typed = m_devices.value(n);
        // Relies on m_ports from refreshPorts(). If an untouched entry has a stable name that
        // differs from the one stored, it counts as changed and is saved too.
        const QString stable = fm::stableNameFor(typed, m_ports);
        const QString device = stable.isEmpty() ? typed : stable;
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
    // The baseline saveDevices() compares with, so it must be copied before any edit or pending
    // choice.
    m_original = m_devices;
    // Text left in the field from an earlier opening belongs to no entry now, so it cannot be
    // stored over the devices just read.
    m_shownEntry = -1;

    BaudRateRG->setItemIndex(s.BaudIndex);
    {
        const QSignalBlocker block(PortCB);
        // An index outside the five entries, such as 7, selects nothing, which also disables the
        // device field.
        PortCB->setCurrentIndex(s.PortIndex >= 0 && s.PortIndex < PortCB->count() ? s.PortIndex
                                                                                  : -1);
    }
    // Called directly because the signal is blocked, and would not fire anyway if the index is the
    // same as at the last opening.
    showDeviceOf(PortCB->currentIndex());
    refreshPorts();
    // Applied after the stored values are loaded, which would otherwise replace it, and then
    // cleared so that it serves one opening only.
    if (!m_pendingDevice.isEmpty()) {
        applyChoice(m_pendingDevice, m_pendingBaud);
        m_pendingDevice.clear();
        m_pendingBaud = -1;
    }

    if (exec() != QDialog::Accepted)
        return false;

    // The entry on show has not been stored yet if the port was not changed after the last edit.
    keepEditedDevice();
    s.PortIndex = PortCB->currentIndex();
    s.BaudIndex = BaudRateRG->itemIndex();
    // If the first save throws, the devices are not written either; the error is shown and the
    // result is still true.
    try {
        fm::saveCommSettings(s.PortIndex, s.BaudIndex);
        saveDevices();
    } catch (const fm::FileError &e) {
        fm::Messages::error(e.message());
    }
    return true;
}
