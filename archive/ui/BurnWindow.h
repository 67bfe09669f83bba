#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace fm {

class DiscRecorder;

// The burn window: a list of files recorded as one new session onto the disc
// in the chosen drive (or into an image file), on top of the disc's last
// session. Created once at start-up and shown modally by the report window.
class BurnWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BurnWindow(QWidget *parent = nullptr);
    ~BurnWindow() override;

    // The report window's "Burn": the list becomes exactly these files (in
    // this order), then the window is shown modally. Returns when it closes.
    int burnFiles(const QStringList &paths);

    void clearFiles();
    // Appends an entry: the path's last part shown, the full path kept.
    void addFile(const QString &path);
    // The full paths of the list, in order.
    QStringList filePaths() const;

    // Controls; each comment gives the object name language files address it by.
    QWidget *drivePanel = nullptr;       // "pnl1"
    QLabel *driveLabel = nullptr;        // "Drivelabel"
    QComboBox *driveCombo = nullptr;     // "cbb1"
    QPushButton *burnButton = nullptr;   // "BurnBtn"
    QWidget *listPanel = nullptr;        // "pnl2"
    QWidget *toolPanel = nullptr;        // "pnl3"
    QToolBar *fileToolBar = nullptr;     // "tlb1"
    QToolButton *deleteButton = nullptr; // "DeleteBtn"
    QToolButton *fileButton = nullptr;   // "FileBtn"
    QToolButton *folderButton = nullptr; // "FolderBtn"
    QTableWidget *fileList = nullptr;    // "lv1"
    QSplitter *splitter = nullptr;       // "spl1"
    QPlainTextEdit *logView = nullptr;   // "Memo1"
    QProgressBar *progressBar = nullptr; // "pb"
    QTimer *progressTimer = nullptr;     // "Timer1"
    DiscRecorder *recorder = nullptr;    // "mcdb"

public slots:
    void findDrives();
    void onShown();
    void driveChosen();
    void fileButtonClicked();
    void folderButtonClicked();
    void deleteButtonClicked();
    void burnButtonClicked();
    void showBytesWritten();
    void recorderFinalizingTrack(QObject *source);
    void recorderWriteDone(QObject *source, const QString &error);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void makeDriveRow();
    void makeFileList();
    void makeRecorder();
    void log(const QString &line);
    // The drive notes, in the texts of now; the log holds nothing else then.
    void logDriveNotes();
    // Adds the paths not listed yet (the same file twice would be recorded once).
    void addNewFiles(const QStringList &paths);

    // Of the last Burn: the files listed, and those of them not found.
    int m_listedFiles = 0;
    int m_missingFiles = 0;
    // The log holds the drive notes alone (nothing happened since the scan).
    bool m_logHoldsNotesOnly = false;
};

} // namespace fm
