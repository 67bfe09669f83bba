/*
 * Builds the disc-burning dialog in code and drives the recorder object behind it. Paths come in
 * through BurnFiles() or the tool buttons and live only as rows of the table, which is read back
 * when Burn is pressed. That press stages the files, prepares the image, checks it against the
 * free blocks and starts the write. From then on the recorder reports through queued signals,
 * while a one-second timer polls it for the progress bar. The log pane collects the recorder's
 * lines and the window's own messages.
 */
#include "archive/ui/BurnFrm.h"

#include "archive/CDBurner.h"
#include "archive/ui/BrowseFolder.h"
#include "base/Texts.h"
#include "widgets/FileDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace fm {

namespace {
QToolButton *toolButton(QToolBar *bar, const char *name, QStyle::StandardPixmap icon,
                        const QString &hint)
{
    auto *b = new QToolButton(bar);
    // The object name is the handle language files use to find the button, so changing it breaks
    // that lookup.
    b->setObjectName(QLatin1String(name));
    b->setIcon(bar->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}
} // namespace

// Works on its own copy of the text. "%s of %s" with {"3", "7"} becomes "3 of 7"; surplus
// arguments are dropped and surplus placeholders stay as they are.
QString formatText(QString text, const QStringList &args)
{
    int from = 0;
    for (const QString &arg : args) {
        const int at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, arg);
        // Continue behind the inserted argument, so that a "%s" inside a file name, say, is not
        // taken for the next placeholder.
        from = at + arg.size();
    }
    return text;
}

TBurnFrm::TBurnFrm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("BurnFrm"));
    setWindowTitle(QStringLiteral("Burn CD"));
    setFixedSize(491, 235);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(37);
    auto *top = new QHBoxLayout(pnl1);
    top->setContentsMargins(5, 0, 6, 0);
    top->setSpacing(0);
    Drivelabel = new QLabel(QStringLiteral("Drive: "), pnl1);
    Drivelabel->setObjectName(QStringLiteral("Drivelabel"));
    cbb1 = new QComboBox(pnl1);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(false);
    // 361 wide where the label and the button leave the room; a wider label
    // (another language's) takes it from the list, never from the button.
    cbb1->setMinimumWidth(120);
    cbb1->setMaximumWidth(361);
    cbb1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    BurnBtn = new QPushButton(QStringLiteral("Burn"), pnl1);
    BurnBtn->setObjectName(QStringLiteral("BurnBtn"));
    BurnBtn->setFixedSize(75, 25);
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter
    // elsewhere in the window could start a recording.
    BurnBtn->setAutoDefault(false);
    top->addWidget(Drivelabel); // its caption ends in a blank: the gap
    top->addWidget(cbb1, 1);
    top->addStretch(0);
    top->addSpacing(4);
    top->addWidget(BurnBtn);
    outer->addWidget(pnl1);

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setHandleWidth(4);
    spl1->setChildrenCollapsible(false);

    pnl2 = new QWidget(spl1);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    auto *left = new QVBoxLayout(pnl2);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    pnl3 = new QWidget(pnl2);
    pnl3->setObjectName(QStringLiteral("pnl3"));
    pnl3->setFixedHeight(26);
    auto *bar = new QHBoxLayout(pnl3);
    bar->setContentsMargins(0, 0, 0, 0);
    tlb1 = new QToolBar(pnl3);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setIconSize(QSize(16, 16));
    tlb1->setMovable(false);
    DeleteBtn = toolButton(tlb1, "DeleteBtn", QStyle::SP_TrashIcon, QStringLiteral("Delete"));
    FileBtn = toolButton(tlb1, "FileBtn", QStyle::SP_FileIcon, QStringLiteral("Open file"));
    FolderBtn =
        toolButton(tlb1, "FolderBtn", QStyle::SP_DirOpenIcon, QStringLiteral("Open folder"));
    bar->addWidget(tlb1);
    left->addWidget(pnl3);

    lv1 = new QTableWidget(0, 2, pnl2);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setShowGrid(true);
    lv1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setWordWrap(false);
    lv1->verticalHeader()->hide();
    lv1->verticalHeader()->setDefaultSectionSize(lv1->fontMetrics().height() + 4);
    lv1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    lv1->horizontalHeader()->setHighlightSections(false);
    lv1->setHorizontalHeaderLabels({texts().BurnFrmText[BurnText::FileNameColumn], QString()});
    // FilePaths() reads this column, so hiding it must not turn into removing it.
    lv1->setColumnHidden(1, true); // the full path, kept but not shown
    left->addWidget(lv1);

    Memo1 = new QPlainTextEdit(spl1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);

    spl1->addWidget(pnl2);
    spl1->addWidget(Memo1);
    spl1->setStretchFactor(1, 1);
    // 254 for the list leaves 491 - 254 - 4 = 233 for the log, the 4 being the splitter handle.
    // The 491 repeats the fixed window width and must change with it.
    spl1->setSizes({254, 491 - 254 - 4});
    outer->addWidget(spl1, 1);

    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setFixedHeight(16);
    pb->setTextVisible(false);
    outer->addWidget(pb);

    mcdb = new TCDBurner(this);
    mcdb->setObjectName(QStringLiteral("mcdb"));
    // The recorder raises its events on its own thread's behalf; they are
    // handled here, on the window thread, in the order they come.
    connect(mcdb, &TCDBurner::OnFinalizingTrack, this, &TBurnFrm::mcdbFinalizingTrack,
            Qt::QueuedConnection);
    connect(mcdb, &TCDBurner::OnWriteDone, this, &TBurnFrm::mcdbWriteDone, Qt::QueuedConnection);
    // Passing this as the context object makes the lambda run in the window's thread and drops the
    // connection when the window is destroyed.
    connect(
        mcdb, &TCDBurner::OnLogLine, this, [this](QObject *, const QString &line) { log(line); },
        Qt::QueuedConnection);

    // activated comes only from a choice by the user, not from setCurrentIndex(), which is why
    // FormCreate() calls cbb1Change() itself.
    connect(cbb1, &QComboBox::activated, this, &TBurnFrm::cbb1Change);
    connect(BurnBtn, &QPushButton::clicked, this, &TBurnFrm::BurnBtnClick);
    connect(DeleteBtn, &QToolButton::clicked, this, &TBurnFrm::DeleteBtnClick);
    connect(FileBtn, &QToolButton::clicked, this, &TBurnFrm::FileBtnClick);
    connect(FolderBtn, &QToolButton::clicked, this, &TBurnFrm::FolderBtnClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TBurnFrm::Timer1Timer);
    Timer1->start();

    // Must stay last: it writes to the log, fills the drive list and uses the recorder, all of
    // which have to exist by now.
    FormCreate();
}

TBurnFrm::~TBurnFrm() = default;

void TBurnFrm::log(const QString &line)
{
    // Appended as plain text, so markup characters in file names or recorder messages show up
    // literally.
    Memo1->appendPlainText(line);
}

// Looks for drives and selects the first one. If initialization fails or no device is found, the
// drive list is left untouched and no device is selected, but the window still opens with the
// reason or the notes in the log.
void TBurnFrm::FormCreate()
{
    Memo1->clear();
    mcdb->InitializeDevices();
    if (!mcdb->ASPIInitialized()) {
        log(texts().BurnFrmText[BurnText::InitError]);
        return;
    }
    // Why a drive is missing or cannot record, before the user wonders.
    for (const QString &note : mcdb->DriveNotes())
        log(note);
    const QStringList devices = mcdb->DeviceList();
    if (devices.isEmpty())
        return;
    {
        // Signals are held back only up to the closing brace, while the list is emptied and
        // refilled.
        const QSignalBlocker block(cbb1);
        cbb1->clear();
        cbb1->addItems(devices);
    }
    if (cbb1->count() > 0) {
        cbb1->setCurrentIndex(0);
        cbb1Change();
    }
}

void TBurnFrm::showEvent(QShowEvent *event)
{
    // Over the middle of the window it was opened from (a dialog with a
    // parent is placed there by Qt already).
    if (!parentWidget()) {
        const QWidget *owner = QApplication::activeWindow();
        // move() takes the top left corner, hence half the size is subtracted: an owner centred at
        // (960, 540) puts this 491 by 235 window at (715, 423).
        if (owner && owner != this)
            move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
    FormShow();
}

void TBurnFrm::FormShow()
{
    // Set again on each show, so the caption follows texts() if they changed after the constructor
    // ran. The table owns the new item and deletes the one it replaces.
    lv1->setHorizontalHeaderItem(
        0, new QTableWidgetItem(texts().BurnFrmText[BurnText::FileNameColumn]));
}

void TBurnFrm::cbb1Change()
{
    // The drive is picked by its text, so the entries must remain exactly the strings DeviceList()
    // returned.
    mcdb->SelectDevice(cbb1->currentText());
}

int TBurnFrm::BurnFiles(const QStringList &paths)
{
    ClearFiles();
    for (const QString &path : paths)
        AddFile(path);
    // Blocks in a nested event loop until the window closes. The result is the dialog's code and
    // says nothing about whether a recording succeeded.
    return exec();
}

void TBurnFrm::ClearFiles()
{
    lv1->setRowCount(0);
}

// Does not check that the path exists or is already listed; adding one path twice gives two rows.
// Both cells must be filled, because FilePaths() dereferences the second without a null test.
void TBurnFrm::AddFile(const QString &path)
{
    const int row = lv1->rowCount();
    lv1->insertRow(row);
    lv1->setItem(row, 0, new QTableWidgetItem(QFileInfo(path).fileName()));
    lv1->setItem(row, 1, new QTableWidgetItem(path));
}

QStringList TBurnFrm::FilePaths() const
{
    QStringList out;
    for (int row = 0; row < lv1->rowCount(); ++row)
        out << lv1->item(row, 1)->text();
    return out;
}

void TBurnFrm::FileBtnClick()
{
    // "*" rather than "*.*": names without a dot are files too.
    const QStringList chosen =
        FileDialogs::openFileNames(this, QString(), QString(), QStringLiteral("File (*)"));
    for (const QString &path : chosen)
        AddFile(QDir::toNativeSeparators(path));
}

void TBurnFrm::FolderBtnClick()
{
    QString folder;
    if (!BrowseFolder(QStringLiteral("Open folder"), QStringLiteral("C:\\,D:\\,E:\\,F:\\"), folder,
                      this))
        return;
    // Every entry as the file system returns it, hidden ones included; the
    // subfolders are listed, not entered.
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // entryList() returns bare names; filePath() puts the folder in front, so the list holds paths
    // that can be opened later.
    for (const QString &name : names)
        AddFile(QDir::toNativeSeparators(dir.filePath(name)));
}

void TBurnFrm::DeleteBtnClick()
{
    QList<int> rows;
    const auto selected = lv1->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows << index.row();
    // Highest row first, because removing a row moves up those below it. With rows 1 and 3
    // selected, removing 1 first would turn the old row 3 into row 2, and the old row 4 would be
    // deleted instead.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        lv1->removeRow(row);
}

void TBurnFrm::BurnBtnClick()
{
    // Every recording starts from an empty image: one that stopped at the
    // space check must not bring along files removed from the list since.
    mcdb->StageFiles(FilePaths());

    mcdb->setWriteSpeed(0);
    // Let the window repaint, but take no clicks: a second "Burn" must not
    // start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    if (mcdb->FolderCount() == 0 && mcdb->FileCount() == 0)
        return;
    mcdb->PrepareImage();
    // Asked for only after PrepareImage(), since the size has to be that of the image just
    // prepared.
    const qint64 imageBlocks = mcdb->ImageBlocks();
    const qint64 freeBlocks = mcdb->FreeBlocks();
    if (imageBlocks > freeBlocks) {
        // Blocks of 2048 bytes are shown as units of 1024: an image of 360000 blocks against
        // 350000 free reads 720000 and 700000. An image of exactly the free size passes the check.
        log(formatText(texts().BurnFrmText[BurnText::NoDiscSpace],
                       {QString::number(imageBlocks * 2048 / 1024),
                        QString::number(freeBlocks * 2048 / 1024)}));
        return;
    }
    log(texts().BurnFrmText[BurnText::Burning]);
    if (mcdb->StartWrite()) {
        // The bar counts blocks, the same unit Timer1Timer() sets. It takes an int, so a larger
        // count is capped rather than wrapped.
        pb->setMaximum(int(std::min<qint64>(mcdb->ImageBlocks(), INT_MAX)));
        // Recorder events are queued and wait for the event loop, so a handler that enables the
        // button again runs after this line, not before it.
        BurnBtn->setEnabled(false);
    }
}

void TBurnFrm::Timer1Timer()
{
    const qint64 blocks = mcdb->BytesWritten() / 2048;
    // QProgressBar ignores a value outside its range, so without the clamp an overshoot would
    // leave the bar at its previous position. 10240000 bytes written give 5000 blocks, cut to the
    // maximum if that is lower.
    pb->setValue(int(std::clamp<qint64>(blocks, pb->minimum(), pb->maximum())));
}

void TBurnFrm::mcdbFinalizingTrack(QObject *Sender)
{
    Q_UNUSED(Sender);
    BurnBtn->setEnabled(true);
    log(texts().BurnFrmText[BurnText::Finalizing]);
}

// An empty Error means success, and only then is the disc ejected. The table keeps its rows either
// way, so the next Burn stages them again.
void TBurnFrm::mcdbWriteDone(QObject *Sender, const QString &Error)
{
    Q_UNUSED(Sender);
    if (!Error.isEmpty()) {
        BurnBtn->setEnabled(true);
        log(Error); // the reason, then the verdict
        log(texts().BurnFrmText[BurnText::DoneWithError]);
    } else {
        log(texts().BurnFrmText[BurnText::DoneNoError]);
        mcdb->EjectDisc();
    }
    // Done after failure as well as success, so that no staged entries outlast the recording.
    mcdb->ClearImage(TCDBurner::kFileRoom, TCDBurner::kFolderRoom);
    QApplication::beep();
}

} // namespace fm
