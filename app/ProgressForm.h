#pragma once

#include "base/ProgressSink.h"

#include <QDialog>

class QEventLoop;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TLabel3D;

// The progress window: the one live window while the register is busy. It
// shows the stage and a page counter, lets the operator cancel, and holds an
// error on screen until OK. Shown without a modal loop; the caller waits for
// ProgressState::Closed through waitForAcknowledge().
class TProgressForm : public QDialog, public fm::ProgressSink
{
    Q_OBJECT
    Q_PROPERTY(int Margin READ margin WRITE setMargin)
    Q_PROPERTY(int Progress READ progress WRITE setProgress)

public:
    explicit TProgressForm(QWidget *parent = nullptr);
    ~TProgressForm() override;

    // The window disabled while this one is shown.
    void setMainForm(QWidget *mainForm) { m_mainForm = mainForm; }

    // fm::ProgressSink
    void show() override;
    void close() override;
    void ShowStatus(bool error, const QString &text) override;
    void setMargin(int total) override;
    void setProgress(int current) override;
    fm::ProgressState progressState() const override { return m_state; }
    void waitForAcknowledge() override;

    int margin() const { return m_margin; }
    int progress() const { return m_progress; }

    // Beeps sounded by error statuses since creation (tests).
    int beepCount() const { return m_beeps; }

    QLabel *statusLabel() const { return StatusLabel; }
    QPushButton *okButton() const { return OKBtn; }
    QPushButton *cancelButton() const { return CancelBtn; }

signals:
    // Cancel was pressed: the link's current wait should end (BusComm->Abort()).
    void cancelRequested();

public slots:
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void FormShow();
    void FormClose();
    void finishByOperator();
    void fitLine(QLabel *value, QLabel *caption, int x, int frameTop, int pixels);

    QFrame *Bevel1, *Bevel2, *Bevel3, *Bevel4;
    TLabel3D *Label3D1, *Label3D2, *Label3D3;
    QLabel *StatusLabel, *CurLabel, *TotalLabel;
    QProgressBar *ProgressBar1;
    QPushButton *OKBtn, *CancelBtn;

    QWidget *m_mainForm = nullptr;
    QEventLoop *m_ackLoop = nullptr;
    bool m_closingItself = false;
    int m_margin = 0;
    int m_progress = 0;
    int m_beeps = 0;
    fm::ProgressState m_state = fm::ProgressState::Working;
};
