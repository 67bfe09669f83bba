#pragma once

#include <QDialog>
#include <QMap>

class QComboBox;
class QPushButton;
class TRadioGroup;

// The communication settings dialog: port and line speed, read from
// SYSTEM.CFG at every opening and written back on OK. Each port entry shows
// the device it opens, and the operator may point it at another one (a
// USB-serial adapter) without editing the file by hand.
class TCommDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TCommDlg(QWidget *parent = nullptr);

    // True when the operator confirmed with OK (also if the file could not be
    // written: the error box has then been shown and the values are in memory).
    bool Execute();

    TRadioGroup *BaudRateRG;
    TRadioGroup *ParityRG;
    TRadioGroup *StopBitsRG;
    QComboBox *PortCB;
    QComboBox *DeviceCB;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

private:
    void showDeviceOf(int portEntry);
    void keepEditedDevice();
    void saveDevices();

    QMap<int, QString> m_devices;  // entry 1..4 -> device shown / edited
    QMap<int, QString> m_original; // as SYSTEM.CFG had it at opening
    int m_shownEntry = -1;
};
