#pragma once

#include "base/ProgressSink.h"

#include <QDialog>

class QEventLoop;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace fm {

class RaisedLabel;

// The progress window: the one live window while the register is busy. It
// shows the stage and a page counter, lets the operator cancel, and holds an
// error on screen until OK. Shown without a modal loop; the caller waits for
// ProgressState::Closed through waitForAcknowledge().
class ProgressWindow : public QDialog, public ProgressSink
{
    Q_OBJECT
    Q_PROPERTY(int margin READ margin WRITE setMargin)
    Q_PROPERTY(int progress READ progress WRITE setProgress)

public:
    explicit ProgressWindow(QWidget *parent = nullptr);
    ~ProgressWindow() override;

    // The window disabled while this one is shown.
    void setMainWindow(QWidget *mainWindow) { m_mainWindow = mainWindow; }

    // ProgressSink
    void show() override;
    void close() override;
    void showStatus(bool error, const QString &text) override;
    void setMargin(int total) override;
    void setProgress(int current) override;
    ProgressState progressState() const override { return m_state; }
    void waitForAcknowledge() override;

    int margin() const { return m_margin; }
    int progress() const { return m_progress; }

    // Beeps sounded by error statuses since creation (tests).
    int beepCount() const { return m_beeps; }

    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

signals:
    // Cancel was pressed: the link's current wait should end (registerLink->abort()).
    void cancelRequested();

public slots:
    void okButtonClicked();
    void cancelButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void onShown();
    void onHidden();
    void finishByOperator();
    void fitLine(QLabel *value, QLabel *caption, int x, int frameTop, int pixels);

    QFrame *m_outerBevel, *m_statusBevel, *m_currentBevel, *m_totalBevel;
    RaisedLabel *m_statusCaption, *m_currentCaption, *m_totalCaption;
    QLabel *m_statusLabel, *m_currentLabel, *m_totalLabel;
    QProgressBar *m_progressBar; // "ProgressBar1"
    QPushButton *m_okButton, *m_cancelButton;

    QWidget *m_mainWindow = nullptr;
    QEventLoop *m_ackLoop = nullptr;
    bool m_closingItself = false;
    int m_margin = 0;
    int m_progress = 0;
    int m_beeps = 0;
    ProgressState m_state = ProgressState::Working;
};

} // namespace fm
