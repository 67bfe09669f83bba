/*
 * Keeps the saved report list, the grid's cursor and selection, and the list file in step. Loading
 * fills the table from the file; from then on the table's change signal leads to a write, unless
 * the list is closed or a write is being held back. Two connections carry the current row between
 * table and grid, with a shared flag that stops them from calling each other in a circle. The
 * folders must be in place before the list is loaded.
 */
#include "store/Dm.h"

#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "store/ListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>

namespace fm {

namespace {
// Becomes null by itself when the object is destroyed, so instance() does not return a dangling
// pointer.
QPointer<Tdm> g_instance;
}

// Both members are children of this object. They are deleted after the destructor's body has run,
// so the list is still there for the last write.
Tdm::Tdm(QObject *parent)
    : QObject(parent), fmRpt(new ReportList(this)), fmDs(new QItemSelectionModel(fmRpt, this))
{
    setObjectName(QStringLiteral("dm"));
    fmDs->setObjectName(QStringLiteral("fmDs"));
    g_instance = this;

    connect(fmRpt, &ReportList::changed, this, &Tdm::saveAfterChange);

    // The grid's cursor and the table's current entry are one and the same.
    connect(fmRpt, &ReportList::currentMoved, this, [this](int row) {
        // Set while the other side is being moved, so that its signal does not come back here.
        if (m_syncing)
            return;
        m_syncing = true;
        const int column =
            fmDs->currentIndex().isValid() ? fmDs->currentIndex().column() : int(sType);
        // NoUpdate moves the cursor and leaves the selected rows alone. The cursor keeps its
        // column, or starts in sType when there was none.
        fmDs->setCurrentIndex(row < 0 ? QModelIndex() : fmRpt->index(row, column),
                              QItemSelectionModel::NoUpdate);
        m_syncing = false;
    });
    connect(fmDs, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &now) {
        // A grid that loses its cursor does not change the table's current entry.
        if (m_syncing || !now.isValid())
            return;
        m_syncing = true;
        fmRpt->setCurrent(now.row());
        m_syncing = false;
    });
}

Tdm::~Tdm()
{
    // An exception that left a destructor would end the program.
    try {
        DataModuleDestroy();
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

Tdm *Tdm::instance()
{
    return g_instance.data();
}

QString Tdm::ListFilePath()
{
    return DataDir() + QStringLiteral("fmList.txt");
}

void Tdm::DataModuleCreate()
{
    QDir dir;
    // mkdir() makes one level only, so the parent folder must exist.
    if (!QFileInfo(DataDir()).isDir() && !dir.mkdir(DataDir()))
        throw FileError(QStringLiteral("Cannot create data directory."));
    if (!QFileInfo(ReportDir()).isDir() && !dir.mkdir(ReportDir()))
        throw FileError(QStringLiteral("Cannot create Report directory."));

    // Closed before loading, so that a file which cannot be opened leaves a closed list, and a
    // closed list is not written back over it.
    fmRpt->close();
    const QString path = ListFilePath();
    if (QFileInfo::exists(path)) {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            throw FileError(QStringLiteral("Cannot open %1: %2")
                                .arg(QDir::toNativeSeparators(path), probe.errorString()));
        probe.close();
        try {
            LoadListFile(*fmRpt, path);
        } catch (const FileError &e) {
            if (!fmRpt->isOpen())
                throw;
            // The list is open with what could be read; keep the whole file
            // before the next write replaces it.
            const QString kept = path + QStringLiteral(".bad");
            // QFile::copy() does not overwrite, so an earlier copy has to go first.
            QFile::remove(kept);
            const bool copied = QFile::copy(path, kept);
            fmRpt->open();
            throw FileError(copied ? e.message() + QStringLiteral(" The file was kept as %1.")
                                                       .arg(QDir::toNativeSeparators(kept))
                                   : e.message());
        }
    }
    // Reached without a list file too: the list then starts empty.
    fmRpt->open();
}

void Tdm::DataModuleDestroy()
{
    if (fmRpt->isOpen())
        SaveListFile(*fmRpt, ListFilePath());
}

// Runs as a slot, so a failure is shown here and not thrown through the signal.
void Tdm::saveAfterChange()
{
    if (!fmRpt->isOpen() || m_holdWrite)
        return;
    try {
        SaveListFile(*fmRpt, ListFilePath());
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

bool Tdm::isSelected(int row) const
{
    return row >= 0 && row < fmRpt->count() && fmDs->rowIntersectsSelection(row, QModelIndex());
}

bool Tdm::selected() const
{
    return isSelected(fmRpt->current());
}

QString Tdm::CaptionOf(const QString &path)
{
    // A missing separator gives -1, so a bare file name comes back whole; with both kinds present
    // the later one counts.
    const qsizetype cut =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString Tdm::PathOf(const QByteArray &fileNameBytes)
{
    return CodePage::decode(fileNameBytes);
}

void Tdm::AddReportEntry(const QString &path, const QString &type, const QDateTime &when)
{
    const QString caption = CaptionOf(path);
    if (fmRpt->findCaption(caption)) {
        // One write for the whole replacement, when the new entry is posted.
        m_holdWrite = true;
        // Relies on findCaption() having made the entry it found the current one.
        fmRpt->removeCurrent();
        m_holdWrite = false;
    }
    if (!fmRpt->append())
        return;
    fmRpt->setDateTime(when);
    fmRpt->setText(FileName, QDir::toNativeSeparators(path));
    fmRpt->setText(Caption, caption);
    fmRpt->setText(sType, type);
    fmRpt->post();
}

} // namespace fm
