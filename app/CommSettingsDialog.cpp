#include "app/CommSettingsDialog.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "widgets/MakeNamed.h"
#include "widgets/RadioGroup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

namespace fm {

namespace {
// The row of labels above the port and the device.
constexpr int kLabelRow = 16;

const QString kDeviceTip =
    QStringLiteral("The device this port entry opens. Pick or type another one "
                   "(for example a USB serial adapter) to use it for this entry. A register "
                   "behind a serial device server: rfc2217://HOST:PORT or tcp://HOST:PORT.");
} // namespace

CommSettingsDialog::CommSettingsDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("CommDlg"));
    setWindowTitle(QStringLiteral("Communication setting"));
    // Taller than the original by a row: the drop-downs have visible labels.
    setFixedSize(317, 224 + kLabelRow);

    baudRateGroup = makeNamed<RadioGroup>(
        "BaudRateRG", QStringLiteral("&Baud rate"),
        QStringList{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                    QStringLiteral("57600"), QStringLiteral("115200")},
        2, this);
    baudRateGroup->setGeometry(8, 8, 176, 96);

    parityGroup = makeNamed<RadioGroup>("ParityRG", QStringLiteral("&Parity"),
                                        QStringList{QStringLiteral("None"), QStringLiteral("Odd"),
                                                    QStringLiteral("Even"), QStringLiteral("Mark"),
                                                    QStringLiteral("Space")},
                                        1, this);
    parityGroup->setGeometry(192, 8, 117, 144);
    parityGroup->setItemIndex(0);
    parityGroup->setEnabled(false); // the line's other settings are fixed

    stopBitsGroup = makeNamed<RadioGroup>(
        "StopBitsRG", QStringLiteral("&StopBits"),
        QStringList{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")}, 3, this);
    stopBitsGroup->setGeometry(8, 106, 176, 46);
    stopBitsGroup->setItemIndex(0);
    stopBitsGroup->setEnabled(false);

    portCombo = makeNamed<QComboBox>("PortCB", this);
    portCombo->addItems({QStringLiteral("None"), QStringLiteral("COM1"), QStringLiteral("COM2"),
                         QStringLiteral("COM3"), QStringLiteral("COM4")});
    portCombo->setGeometry(8, 160 + kLabelRow, 80, 24);
    // Named for screen readers; the labels above show the same names, and a
    // screen reader on Linux takes a drop-down's name from its label.
    portCombo->setAccessibleName(QStringLiteral("Port"));
    portLabel = new QLabel(this);
    portLabel->setBuddy(portCombo);
    portLabel->setGeometry(8, 158, 80, kLabelRow);

    // Unnamed on purpose: a sign, not a text the language files address.
    auto *arrow = new QLabel(QStringLiteral("\u2192"), this);
    arrow->setGeometry(94, 160 + kLabelRow, 14, 24);

    deviceCombo = makeNamed<QComboBox>("DeviceCB", this);
    deviceCombo->setEditable(true);
    deviceCombo->setInsertPolicy(QComboBox::NoInsert);
    deviceCombo->setGeometry(110, 160 + kLabelRow, 171, 24);
    // What the device field is for; the chosen device's details join it when shown.
    deviceCombo->setToolTip(kDeviceTip);
    deviceCombo->setAccessibleName(QStringLiteral("Device"));
    // What the user types into is a control of its own to a screen reader.
    deviceCombo->lineEdit()->setAccessibleName(deviceCombo->accessibleName());
    deviceLabel = new QLabel(this);
    deviceLabel->setBuddy(deviceCombo);
    deviceLabel->setGeometry(110, 158, 171, kLabelRow);
    showComboNames();

    refreshButton = makeNamed<QToolButton>("RefreshBtn", this);
    refreshButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refreshButton->setGeometry(285, 160 + kLabelRow, 24, 24);
    refreshButton->setAccessibleName(QStringLiteral("Refresh ports"));
    refreshButton->setToolTip(
        QStringLiteral("Look for serial ports again (after plugging in an adapter)"));

    findButton = makeNamed<QPushButton>("FindBtn", QStringLiteral("&Find..."), this);
    findButton->setGeometry(8, 192 + kLabelRow, 80, 26);
    findButton->setToolTip(QStringLiteral(
        "Look for the register on every port; ports in use by other programs are left alone"));

    okButton = makeNamed<QPushButton>("OKBtn", style()->standardIcon(QStyle::SP_DialogOkButton),
                                      QStringLiteral("OK"), this);
    okButton->setGeometry(142, 192 + kLabelRow, 80, 26);
    okButton->setDefault(true);
    cancelButton =
        makeNamed<QPushButton>("CancelBtn", style()->standardIcon(QStyle::SP_DialogCancelButton),
                               QStringLiteral("Cancel"), this);
    cancelButton->setGeometry(229, 192 + kLabelRow, 80, 26);

    // Enter in the device field would go to the drop-down, which matches the
    // text against its list (a field emptied or left as the list's first
    // entry); here it accepts the dialog with what the field shows. Keys
    // reach the combo box, the focus widget, which hands them to its line
    // edit past any filter, so both are watched.
    deviceCombo->installEventFilter(this);
    deviceCombo->lineEdit()->installEventFilter(this);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(refreshButton, &QToolButton::clicked, this, &CommSettingsDialog::refreshPorts);
    connect(findButton, &QPushButton::clicked, this, &CommSettingsDialog::findRequested);
    connect(portCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int entry) {
        keepEditedDevice();
        showDeviceOf(entry);
    });
}

void CommSettingsDialog::showComboNames()
{
    // The drop-downs' names, as a language file may have set them ("PortCB",
    // "DeviceCB"), are what the labels say.
    portLabel->setText(portCombo->accessibleName());
    deviceLabel->setText(deviceCombo->accessibleName());
}

void CommSettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        showComboNames();
    QDialog::changeEvent(event);
}

void CommSettingsDialog::showEvent(QShowEvent *event)
{
    showComboNames();
    QDialog::showEvent(event);
}

bool CommSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == deviceCombo || watched == deviceCombo->lineEdit()) &&
        event->type() == QEvent::ToolTip) {
        const QString tip = deviceFieldTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip,
                               static_cast<QWidget *>(watched));
        return true;
    }
    if ((watched == deviceCombo || watched == deviceCombo->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !deviceCombo->view()->isVisible()) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CommSettingsDialog::keepEditedDevice()
{
    if (m_shownEntry >= 1 && m_shownEntry <= 4)
        m_devices[m_shownEntry] = deviceCombo->currentText().trimmed();
}

void CommSettingsDialog::showDeviceOf(int entry)
{
    m_shownEntry = entry;
    const bool hasDevice = entry >= 1 && entry <= 4;
    deviceCombo->setEnabled(hasDevice);
    deviceCombo->setEditText(hasDevice ? m_devices.value(entry) : QString());
}

void CommSettingsDialog::refreshPorts()
{
    m_ports = portLister().listPorts();
    const QString shown = deviceCombo->currentText();
    {
        const QSignalBlocker block(deviceCombo);
        deviceCombo->clear();
        for (const DetectedPort &p : std::as_const(m_ports)) {
            deviceCombo->addItem(p.preferredName());
            QString tip = p.device;
            if (!p.details().isEmpty())
                tip += QLatin1Char('\n') + p.details();
            deviceCombo->setItemData(deviceCombo->count() - 1, tip, Qt::ToolTipRole);
        }
        deviceCombo->setEditText(shown);
    }
    // The stable names are long: let the list open wider than the box.
    deviceCombo->view()->setMinimumWidth(deviceCombo->view()->sizeHintForColumn(0) + 24);
}

QString CommSettingsDialog::deviceFieldTip() const
{
    // The field's own hint stays as set (a language file may have replaced it).
    const QString hint = deviceCombo->toolTip();
    const int at = deviceCombo->findText(deviceCombo->currentText());
    const QString details =
        at >= 0 ? deviceCombo->itemData(at, Qt::ToolTipRole).toString() : QString();
    if (details.isEmpty() || hint.isEmpty())
        return details.isEmpty() ? hint : details;
    return details + QStringLiteral("\n\n") + hint;
}

QStringList CommSettingsDialog::portsToSearch() const
{
    QStringList names;
    // A device the operator typed into the field (a pseudo-terminal, an
    // adapter the system does not list) is tried first: not the entry's
    // built-in default, which shows there when nothing was chosen.
    QString typed = deviceCombo->isEnabled() ? deviceCombo->currentText().trimmed() : QString();
    if (m_shownEntry >= 1 && typed == builtInPortDevice(commNameFor(m_shownEntry)))
        typed.clear();
    if (!typed.isEmpty())
        names << typed;
    for (const DetectedPort &p : m_ports) {
        if (typed.isEmpty() ||
            (p.preferredName() != typed && resolvedDevice(p.device) != resolvedDevice(typed)))
            names << p.preferredName();
    }
    return names;
}

void CommSettingsDialog::setPendingChoice(const QString &device, int baudIndex)
{
    m_pendingDevice = device;
    m_pendingBaud = baudIndex;
}

void CommSettingsDialog::applyChoice(const QString &device, int baudIndex)
{
    if (portCombo->currentIndex() < 1)
        portCombo->setCurrentIndex(1);
    deviceCombo->setEditText(device);
    keepEditedDevice();
    if (baudIndex >= 0)
        baudRateGroup->setItemIndex(baudIndex);
}

void CommSettingsDialog::saveDevices()
{
    for (int n = 1; n <= 4; ++n) {
        // A USB adapter is saved by its stable name, so that the entry still
        // opens it after a replug in another socket.
        const QString typed = m_devices.value(n);
        const QString stable = stableNameFor(typed, m_ports);
        const QString device = stable.isEmpty() ? typed : stable;
        if (device != m_original.value(n))
            savePortDevice(commNameFor(n), device);
    }
}

bool CommSettingsDialog::execute()
{
    Settings &s = settings();
    reloadCommSettings();

    m_devices.clear();
    for (int n = 1; n <= 4; ++n) {
        m_devices[n] = portDeviceFor(commNameFor(n));
        // A first start's discovered port is saved by OK like a chosen one.
        m_original[n] = portDeviceFor(commNameFor(n), /*withFallback=*/false);
    }
    m_shownEntry = -1;

    baudRateGroup->setItemIndex(s.baudIndex);
    {
        const QSignalBlocker block(portCombo);
        portCombo->setCurrentIndex(
            s.portIndex >= 0 && s.portIndex < portCombo->count() ? s.portIndex : -1);
    }
    showDeviceOf(portCombo->currentIndex());
    refreshPorts();
    if (!m_pendingDevice.isEmpty()) {
        applyChoice(m_pendingDevice, m_pendingBaud);
        m_pendingDevice.clear();
        m_pendingBaud = -1;
    }

    if (exec() != QDialog::Accepted)
        return false;

    keepEditedDevice();
    s.portIndex = portCombo->currentIndex();
    s.baudIndex = baudRateGroup->itemIndex();
    try {
        saveCommSettings(s.portIndex, s.baudIndex);
        saveDevices();
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
    return true;
}

} // namespace fm
