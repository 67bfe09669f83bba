#include "archive/ui/BurnWindow.h"

#include "archive/DiscRecorder.h"
#include "archive/ui/BrowseFolder.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "widgets/FileDialogs.h"
#include "widgets/FocusMark.h"
#include "widgets/MakeNamed.h"
#include "widgets/TabLeaves.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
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
    auto *b = makeNamed<QToolButton>(name, bar);
    b->setIcon(bar->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setAutoRaise(true);
    markFocus(b);
    bar->addWidget(b);
    return b;
}
} // namespace

BurnWindow::BurnWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("BurnFrm"));
    setWindowTitle(QStringLiteral("Burn CD"));
    setFixedSize(491, 235);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    makeDriveRow();
    outer->addWidget(drivePanel);

    // The files to record on the left, the log on the right.
    splitter = makeNamed<QSplitter>("spl1", Qt::Horizontal, this);
    splitter->setHandleWidth(4);
    splitter->setChildrenCollapsible(false);
    makeFileList();
    logView = makeNamed<QPlainTextEdit>("Memo1", splitter);
    logView->setAccessibleName(QStringLiteral("Burn log"));
    logView->setReadOnly(true);
    splitter->addWidget(listPanel);
    splitter->addWidget(logView);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({254, 491 - 254 - 4});
    outer->addWidget(splitter, 1);

    progressBar = makeNamed<QProgressBar>("pb", this);
    progressBar->setAccessibleName(windowTitle()); // see changeEvent()
    progressBar->setFixedHeight(16);
    progressBar->setTextVisible(false);
    outer->addWidget(progressBar);

    makeRecorder();
    connect(driveCombo, &QComboBox::activated, this, &BurnWindow::driveChosen);
    connect(burnButton, &QPushButton::clicked, this, &BurnWindow::burnButtonClicked);
    connect(deleteButton, &QToolButton::clicked, this, &BurnWindow::deleteButtonClicked);
    connect(fileButton, &QToolButton::clicked, this, &BurnWindow::fileButtonClicked);
    connect(folderButton, &QToolButton::clicked, this, &BurnWindow::folderButtonClicked);
    fileList->installEventFilter(this);

    progressTimer = makeNamed<QTimer>("Timer1", this);
    progressTimer->setInterval(1000);
    connect(progressTimer, &QTimer::timeout, this, &BurnWindow::showBytesWritten);
    progressTimer->start();

    findDrives();
}

bool BurnWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the list does what the Delete tool button does.
    if (watched == fileList && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && !(key->modifiers() & ~Qt::KeypadModifier)) {
            deleteButtonClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BurnWindow::changeEvent(QEvent *event)
{
    // The bar has no label of its own: it is the window's, named by its
    // caption (a screen reader keeps the last name over none).
    if (event->type() == QEvent::WindowTitleChange && progressBar && !windowTitle().isEmpty())
        progressBar->setAccessibleName(windowTitle());
    QDialog::changeEvent(event);
}

// Along the top: the drive list and Burn.
void BurnWindow::makeDriveRow()
{
    drivePanel = makeNamed<QWidget>("pnl1", this);
    drivePanel->setFixedHeight(37);
    auto *top = new QHBoxLayout(drivePanel);
    top->setContentsMargins(5, 0, 6, 0);
    top->setSpacing(0);
    driveLabel = makeNamed<QLabel>("Drivelabel", QStringLiteral("&Drive: "), drivePanel);
    driveCombo = makeNamed<QComboBox>("cbb1", drivePanel);
    driveCombo->setEditable(false);
    driveLabel->setBuddy(driveCombo); // the list's name for screen readers
    // 361 wide where the label and the button leave the room; a wider label
    // (another language's) takes it from the list, never from the button.
    driveCombo->setMinimumWidth(120);
    driveCombo->setMaximumWidth(361);
    driveCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    burnButton = makeNamed<QPushButton>("BurnBtn", QStringLiteral("&Burn"), drivePanel);
    burnButton->setFixedSize(75, 25);
    burnButton->setAutoDefault(false);
    top->addWidget(driveLabel); // its caption ends in a blank: the gap
    top->addWidget(driveCombo, 1);
    top->addStretch(0);
    top->addSpacing(4);
    top->addWidget(burnButton);
}

// The file list under its tool bar (Delete, Open file, Open folder).
void BurnWindow::makeFileList()
{
    listPanel = makeNamed<QWidget>("pnl2", splitter);
    auto *left = new QVBoxLayout(listPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    toolPanel = makeNamed<QWidget>("pnl3", listPanel);
    toolPanel->setFixedHeight(26);
    auto *bar = new QHBoxLayout(toolPanel);
    bar->setContentsMargins(0, 0, 0, 0);
    fileToolBar = makeNamed<QToolBar>("tlb1", toolPanel);
    fileToolBar->setIconSize(QSize(16, 16));
    fileToolBar->setMovable(false);
    deleteButton =
        toolButton(fileToolBar, "DeleteBtn", QStyle::SP_TrashIcon, QStringLiteral("Delete"));
    fileButton =
        toolButton(fileToolBar, "FileBtn", QStyle::SP_FileIcon, QStringLiteral("Open file"));
    folderButton =
        toolButton(fileToolBar, "FolderBtn", QStyle::SP_DirOpenIcon, QStringLiteral("Open folder"));
    bar->addWidget(fileToolBar);
    left->addWidget(toolPanel);

    // One column, the file name; the full path rides in the cell's data (a
    // hidden column would still be read out by screen readers).
    fileList = makeNamed<QTableWidget>("lv1", 0, 1, listPanel);
    fileList->setAccessibleName(QStringLiteral("Files to record"));
    fileList->setShowGrid(true);
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    letTabLeave(fileList); // arrows move inside
    fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileList->setWordWrap(false);
    fileList->verticalHeader()->hide();
    fileList->verticalHeader()->setDefaultSectionSize(fileList->fontMetrics().height() + 4);
    fileList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    fileList->horizontalHeader()->setHighlightSections(false);
    fileList->setHorizontalHeaderLabels({texts().burnWindowTexts[BurnText::FileNameColumn]});
    left->addWidget(fileList);
}

void BurnWindow::makeRecorder()
{
    recorder = makeNamed<DiscRecorder>("mcdb", this);
    // The recorder raises its events on its own thread's behalf; they are
    // handled here, on the window thread, in the order they come.
    connect(recorder, &DiscRecorder::finalizingTrack, this, &BurnWindow::recorderFinalizingTrack,
            Qt::QueuedConnection);
    connect(recorder, &DiscRecorder::writeFinished, this, &BurnWindow::recorderWriteDone,
            Qt::QueuedConnection);
    connect(
        recorder, &DiscRecorder::logLine, this,
        [this](QObject *, const QString &line) { log(line); }, Qt::QueuedConnection);
}

BurnWindow::~BurnWindow() = default;

void BurnWindow::log(const QString &line)
{
    m_logHoldsNotesOnly = false;
    logView->appendPlainText(line);
    // The newest line in view, even when the reader had scrolled up: it is
    // the verdict the window is waiting for.
    logView->moveCursor(QTextCursor::End);
    logView->ensureCursorVisible();
    logView->verticalScrollBar()->setValue(logView->verticalScrollBar()->maximum());
}

void BurnWindow::findDrives()
{
    logView->clear();
    recorder->initializeDevices();
    if (!recorder->driveLayerReady()) {
        log(texts().burnWindowTexts[BurnText::InitError]);
        return;
    }
    // Why a drive is missing or cannot record, before the user wonders.
    logDriveNotes();
    const QStringList devices = recorder->deviceList();
    if (devices.isEmpty())
        return;
    {
        const QSignalBlocker block(driveCombo);
        driveCombo->clear();
        driveCombo->addItems(devices);
    }
    if (driveCombo->count() > 0) {
        driveCombo->setCurrentIndex(0);
        driveChosen();
    }
}

void BurnWindow::logDriveNotes()
{
    logView->clear();
    for (const QString &note : recorder->driveNotes())
        log(note);
    m_logHoldsNotesOnly = true;
}

void BurnWindow::showEvent(QShowEvent *event)
{
    // Over the middle of the window it was opened from (a dialog with a
    // parent is placed there by Qt already).
    if (!parentWidget()) {
        const QWidget *owner = QApplication::activeWindow();
        if (owner && owner != this)
            move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
    onShown();
}

void BurnWindow::onShown()
{
    // The window was made before the language files were read: the notes
    // are said again in their words.
    if (m_logHoldsNotesOnly)
        logDriveNotes();
    fileList->setHorizontalHeaderItem(
        0, new QTableWidgetItem(texts().burnWindowTexts[BurnText::FileNameColumn]));
}

void BurnWindow::driveChosen()
{
    recorder->selectDevice(driveCombo->currentText());
}

int BurnWindow::burnFiles(const QStringList &paths)
{
    clearFiles();
    for (const QString &path : paths)
        addFile(path);
    return exec();
}

void BurnWindow::clearFiles()
{
    fileList->setRowCount(0);
}

void BurnWindow::addFile(const QString &path)
{
    const int row = fileList->rowCount();
    fileList->insertRow(row);
    auto *item = new QTableWidgetItem(QFileInfo(path).fileName());
    item->setData(Qt::UserRole, path);
    item->setToolTip(QDir::toNativeSeparators(path));
    fileList->setItem(row, 0, item);
}

QStringList BurnWindow::filePaths() const
{
    QStringList out;
    for (int row = 0; row < fileList->rowCount(); ++row)
        out << fileList->item(row, 0)->data(Qt::UserRole).toString();
    return out;
}

void BurnWindow::fileButtonClicked()
{
    // "*" rather than "*.*": names without a dot are files too.
    const QStringList chosen =
        FileDialogs::openFileNames(this, QString(), reportDir(), QStringLiteral("File (*)"));
    QStringList paths;
    for (const QString &path : chosen)
        paths << QDir::toNativeSeparators(path);
    addNewFiles(paths);
}

void BurnWindow::addNewFiles(const QStringList &paths)
{
    const auto key = [](const QString &path) {
        const QString absolute = QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath();
#ifdef Q_OS_WIN
        return absolute.toLower(); // one file, whatever the letter case
#else
        return absolute;
#endif
    };
    QStringList listed;
    for (const QString &path : filePaths())
        listed << key(path);
    for (const QString &path : paths) {
        const QString k = key(path);
        if (listed.contains(k))
            continue;
        listed << k;
        addFile(path);
    }
}

void BurnWindow::folderButtonClicked()
{
    // It starts in the report folder, where the reports are.
    QString folder = QDir::toNativeSeparators(reportDir());
    if (!browseFolder(QStringLiteral("Open folder"), QStringLiteral("C:\\,D:\\,E:\\,F:\\"), folder,
                      this))
        return;
    // Every entry as the file system returns it, hidden ones included; the
    // subfolders are listed, not entered.
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList paths;
    for (const QString &name : names)
        paths << QDir::toNativeSeparators(dir.filePath(name));
    addNewFiles(paths);
}

void BurnWindow::deleteButtonClicked()
{
    QList<int> rows;
    const auto selected = fileList->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows << index.row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        fileList->removeRow(row);
}

void BurnWindow::burnButtonClicked()
{
    // A listed file that is gone is named, and counted in the verdict: a
    // recording must not look complete when it left something out.
    const QStringList listed = filePaths();
    QStringList found;
    for (const QString &path : listed) {
        if (QFileInfo::exists(path))
            found << path;
        else
            log(formatText(texts().burnWindowTexts[BurnText::NotFound],
                           {QDir::toNativeSeparators(path)}));
    }
    m_missingFiles = int(listed.size() - found.size());
    m_listedFiles = int(listed.size());

    // Two files of one name would leave one of them off the disc while the
    // recording says it went well: refused, both named, as the command line does.
    const QString clash = DiscRecorder::sameNameClash(found);
    if (!clash.isEmpty()) {
        log(QStringLiteral("Nothing recorded: %1.").arg(clash));
        return;
    }

    // Every recording starts from an empty image: one that stopped at the
    // space check must not bring along files removed from the list since.
    recorder->stageFiles(found);

    recorder->setWriteSpeed(0);
    // Let the window repaint, but take no clicks: a second "Burn" must not
    // start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    if (recorder->folderCount() == 0 && recorder->fileCount() == 0) {
        log(texts().burnWindowTexts[BurnText::NothingToRecord]);
        return;
    }
    recorder->prepareImage();
    const qint64 imageBlocks = recorder->imageBlocks();
    const qint64 freeBlocks = recorder->freeBlocks();
    if (imageBlocks > freeBlocks) {
        log(formatText(texts().burnWindowTexts[BurnText::NoDiscSpace],
                       {QString::number(imageBlocks * 2048 / 1024),
                        QString::number(freeBlocks * 2048 / 1024)}));
        return;
    }
    log(texts().burnWindowTexts[BurnText::Burning]);
    if (recorder->startWrite()) {
        progressBar->setMaximum(int(std::min<qint64>(recorder->imageBlocks(), INT_MAX)));
        burnButton->setEnabled(false);
    }
}

void BurnWindow::showBytesWritten()
{
    const qint64 blocks = recorder->bytesWritten() / 2048;
    progressBar->setValue(
        int(std::clamp<qint64>(blocks, progressBar->minimum(), progressBar->maximum())));
}

void BurnWindow::recorderFinalizingTrack(QObject *source)
{
    Q_UNUSED(source);
    burnButton->setEnabled(true);
    log(texts().burnWindowTexts[BurnText::Finalizing]);
}

void BurnWindow::recorderWriteDone(QObject *source, const QString &error)
{
    Q_UNUSED(source);
    if (m_missingFiles > 0)
        log(formatText(texts().burnWindowTexts[BurnText::MissingCount],
                       {QString::number(m_missingFiles), QString::number(m_listedFiles)}));
    if (!error.isEmpty()) {
        burnButton->setEnabled(true);
        log(error); // the reason, then the verdict
        log(texts().burnWindowTexts[BurnText::DoneWithError]);
    } else if (m_missingFiles > 0) {
        // What was found is on the disc and verified: out with it, but the
        // verdict says the recording is not the whole list.
        log(texts().burnWindowTexts[BurnText::DoneWithError]);
        recorder->ejectDisc();
    } else {
        log(texts().burnWindowTexts[BurnText::DoneNoError]);
        recorder->ejectDisc();
    }
    recorder->clearImage();
    QApplication::beep();
}

} // namespace fm
