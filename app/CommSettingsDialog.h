#pragma once

#include "link/PortDiscovery.h"

#include <QDialog>
#include <QMap>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace fm {

class RadioGroup;

// The communication settings dialog: port and line speed, read from
// SYSTEM.CFG at every opening and written back on OK. Each port entry shows
// the device it opens, and the operator may point it at another one (a
// USB-serial adapter) without editing the file by hand. The ports on offer
// are looked up at every opening and by refreshButton; Find asks for a search.
class CommSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommSettingsDialog(QWidget *parent = nullptr);

    // True when the operator confirmed with OK (also if the file could not be
    // written: the error box has then been shown and the values are in memory).
    bool execute();

    // A search result to show at the next Execute (after the file is read).
    void setPendingChoice(const QString &device, int baudIndex);
    // Puts a search result into the open dialog: the port entry shown (COM1
    // when "None" is) opens device, at baudIndex. Saved only by OK.
    void applyChoice(const QString &device, int baudIndex);
    // Looks for ports again and offers them in deviceCombo.
    void refreshPorts();
    // The ports Find searches, by the names to search them under: the device
    // typed into deviceCombo first, then the detected ones.
    QStringList portsToSearch() const;

    RadioGroup *baudRateGroup;  // "BaudRateRG"
    RadioGroup *parityGroup;    // "ParityRG"
    RadioGroup *stopBitsGroup;  // "StopBitsRG"
    QComboBox *portCombo;       // "PortCB"
    QComboBox *deviceCombo;     // "DeviceCB"
    QPushButton *okButton;      // "OKBtn"
    QPushButton *cancelButton;  // "CancelBtn"
    QToolButton *refreshButton; // "RefreshBtn"
    QPushButton *findButton;    // "FindBtn"
    // Unnamed: they show the names of the two drop-downs.
    QLabel *portLabel;
    QLabel *deviceLabel;

signals:
    // Find pressed: whoever owns the link runs the search and calls applyChoice().
    void findRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showComboNames();
    void showDeviceOf(int portEntry);
    void keepEditedDevice();
    void saveDevices();
    // The device field's tooltip: the chosen device's details, then its hint.
    QString deviceFieldTip() const;

    QMap<int, QString> m_devices;  // entry 1..4 -> device shown / edited
    QMap<int, QString> m_original; // as SYSTEM.CFG had it at opening
    int m_shownEntry = -1;
    QList<DetectedPort> m_ports;
    QString m_pendingDevice;
    int m_pendingBaud = -1;
};

} // namespace fm
