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

class TCDBurner;

// The burn window: a list of files recorded as one new session onto the disc
// in the chosen drive (or into an image file), on top of the disc's last
// session. Created once at start-up and shown modally by the report window.
class TBurnFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TBurnFrm(QWidget *parent = nullptr);
    ~TBurnFrm() override;

    // The report window's "Burn": the list becomes exactly these files (in
    // this order), then the window is shown modally. Returns when it closes.
    int BurnFiles(const QStringList &paths);

    void ClearFiles();
    // Appends an entry: the path's last part shown, the full path kept.
    void AddFile(const QString &path);
    // The full paths of the list, in order.
    QStringList FilePaths() const;

    // Controls, named as the language files address them.
    QWidget *pnl1 = nullptr;
    QLabel *Drivelabel = nullptr;
    QComboBox *cbb1 = nullptr;
    QPushButton *BurnBtn = nullptr;
    QWidget *pnl2 = nullptr;
    QWidget *pnl3 = nullptr;
    QToolBar *tlb1 = nullptr;
    QToolButton *DeleteBtn = nullptr;
    QToolButton *FileBtn = nullptr;
    QToolButton *FolderBtn = nullptr;
    QTableWidget *lv1 = nullptr;
    QSplitter *spl1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *pb = nullptr;
    QTimer *Timer1 = nullptr;
    TCDBurner *mcdb = nullptr;

public slots:
    void FormCreate();
    void FormShow();
    void cbb1Change();
    void FileBtnClick();
    void FolderBtnClick();
    void DeleteBtnClick();
    void BurnBtnClick();
    void Timer1Timer();
    void mcdbFinalizingTrack(QObject *Sender);
    void mcdbWriteDone(QObject *Sender, const QString &Error);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void log(const QString &line);
};

// Fills the "%s" placeholders of a built-in text in order.
QString formatText(QString text, const QStringList &args);

} // namespace fm
