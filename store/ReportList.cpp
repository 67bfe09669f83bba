/*
 * Keeps the report entries in order together with a cursor, and shows both to Qt views as a
 * three-column table. The field getters and setters work on the entry under the cursor; edits go
 * straight into the row, and post() or removeCurrent() then emits changed(), on which
 * ReportListStore writes the file. The cursor is held twice, as the real position and as the one
 * last shown, so that moves made while the display is suspended reach the views as one step.
 * syncEntries() brings in a merged list row by row without emitting changed().
 */
#include "store/ReportList.h"

#include "base/CodePage.h"
#include "base/Texts.h"
#include "store/ListDateTime.h"

#include <QHash>

namespace fm {

namespace {
const char *const kFieldNames[ReportFieldCount] = {"cDateTime", "Caption", "FileName", "sType"};
// Indexed by ReportField like the names above; 0 means storedBytes() does not cut the value.
const int kFieldWidths[ReportFieldCount] = {0, 50, 200, 20};
} // namespace

QByteArray ReportEntry::bytes(int field) const
{
    switch (field) {
    // Inside this struct plain Caption is the QByteArray member, which hides the enumerator, so
    // the case labels need fm::. The date has no case here and yields empty bytes;
    // ReportList::bytes() handles it.
    case fm::Caption:
        return Caption;
    case fm::FileName:
        return FileName;
    case fm::sType:
        return sType;
    default:
        return {};
    }
}

void ReportEntry::setBytes(int field, const QByteArray &value)
{
    switch (field) {
    case fm::Caption:
        Caption = value;
        break;
    case fm::FileName:
        FileName = value;
        break;
    case fm::sType:
        sType = value;
        break;
    default:
        break;
    }
}

ReportList::ReportList(QObject *parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("fmRpt"));
    // Titles are kept by field, not by column; setHeaderData() and headerData() translate the
    // section with fieldOf() first.
    for (int f = 0; f < ReportFieldCount; ++f)
        m_titles[f] = QString::fromLatin1(kFieldNames[f]);
}

QString ReportList::fieldName(int field)
{
    return field >= 0 && field < ReportFieldCount ? QString::fromLatin1(kFieldNames[field])
                                                  : QString();
}

int ReportList::fieldWidth(int field)
{
    return field >= 0 && field < ReportFieldCount ? kFieldWidths[field] : 0;
}

int ReportList::fieldByName(const QString &name)
{
    for (int f = 0; f < ReportFieldCount; ++f)
        if (name.compare(QLatin1String(kFieldNames[f]), Qt::CaseInsensitive) == 0)
            return f;
    return -1;
}

int ReportList::columnOf(int field)
{
    switch (field) {
    case sType:
        return 0;
    case Caption:
        return 1;
    case cDateTime:
        return 2;
    default:
        return -1;
    }
}

int ReportList::fieldOf(int column)
{
    // Must stay the inverse of columnOf(): column 1 gives Caption, and Caption gives column 1.
    static const int fields[ColumnCount] = {sType, Caption, cDateTime};
    return column >= 0 && column < ColumnCount ? fields[column] : -1;
}

int ReportList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int ReportList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReportList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const ReportEntry &e = m_rows.at(index.row());
    const int field = fieldOf(index.column());
    if (field < 0)
        return {};
    if (role == Qt::DisplayRole) {
        // A date that could not be read shows the text kept from the file instead of a blank cell.
        if (field == cDateTime)
            return e.cDateTime.isValid() ? listDateTimeText(e.cDateTime)
                                         : CodePage::decode(e.dateText);
        // Only the display is translated. The stored word stays in the entry and is what
        // Qt::UserRole returns; any other type is shown as stored.
        if (field == sType && e.sType == "Detail")
            return texts().detailKindText;
        if (field == sType && e.sType == "Summary")
            return texts().summaryKindText;
        return CodePage::decode(e.bytes(field));
    }
    if (role == Qt::UserRole) {
        if (field == cDateTime)
            return e.cDateTime;
        return e.bytes(field);
    }
    return {};
}

QVariant ReportList::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A screen reader names a row by its number, not by the marker's shape.
    if (role == Qt::AccessibleTextRole && orientation == Qt::Vertical)
        return QString::number(section + 1);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return fieldOf(section) >= 0 ? QVariant(m_titles[fieldOf(section)]) : QVariant();
    // The row indicator of the list grid marks the current entry.
    return section == m_shownCurrent ? QStringLiteral("\u25B8") : QString();
}

bool ReportList::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                               int role)
{
    if (orientation != Qt::Horizontal || fieldOf(section) < 0 ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_titles[fieldOf(section)] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

Qt::ItemFlags ReportList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ReportList::open()
{
    m_open = true;
}

void ReportList::close()
{
    if (!m_rows.isEmpty()) {
        beginResetModel();
        m_rows.clear();
        m_current = -1;
        m_shownCurrent = -1;
        endResetModel();
    }
    m_atEnd = true;
    m_open = false;
}

// Does no range check: callers pass a valid row, or -1 for an empty list. Landing on a row also
// clears the end mark left by an earlier walk.
void ReportList::moveCurrent(int row)
{
    m_current = row;
    m_atEnd = row < 0;
    showCurrent();
}

void ReportList::showCurrent()
{
    if (m_suspended > 0 || m_shownCurrent == m_current)
        return;
    // The rows may have shrunk since the marker was last shown, so the old row is checked before
    // it is announced. The new position is stored before the signals because headerData() reads it
    // when views repaint.
    const int old = m_shownCurrent;
    m_shownCurrent = m_current;
    if (old >= 0 && old < count())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (m_current >= 0)
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
    emit currentMoved(m_current);
}

void ReportList::setCurrent(int row)
{
    // Views move their own cursor while rows go; the table sets its own after.
    if (m_removing || row < 0 || row >= count())
        return;
    moveCurrent(row);
}

void ReportList::first()
{
    moveCurrent(count() > 0 ? 0 : -1);
}

// At the last row the cursor stays and only the end mark is set: with three entries the third call
// leaves row 2 current and makes atEnd() true, which ends the walk.
void ReportList::next()
{
    if (m_current >= 0 && m_current + 1 < count())
        moveCurrent(m_current + 1);
    else
        m_atEnd = true;
}

// Searches from the top, so the first of several equal captions wins. One decoder serves the whole
// pass.
bool ReportList::findCaption(const QString &caption)
{
    CodePage::Decoder decode;
    for (int row = 0; row < count(); ++row) {
        if (decode(m_rows.at(row).Caption).compare(caption, Qt::CaseInsensitive) == 0) {
            moveCurrent(row);
            return true;
        }
    }
    return false;
}

bool ReportList::findCaptionBytes(const QByteArray &caption)
{
    return findCaption(CodePage::decode(caption));
}

void ReportList::removeCurrent()
{
    if (!m_open || m_current < 0 || m_current >= count())
        return;
    const int row = m_current;
    // Views react to the removal by moving their own cursor, which can come back through
    // setCurrent(); the flag makes it ignore them until the row is gone.
    m_removing = true;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    // The shown indicator must not point past the end while views repaint.
    if (m_shownCurrent >= count())
        m_shownCurrent = -1;
    endRemoveRows();
    m_removing = false;
    // Removing row 2 of five leaves row 2 current, now the former row 3; removing row 4 of five
    // makes row 3 current.
    moveCurrent(count() == 0 ? -1 : qMin(row, count() - 1));
    // showCurrent() is silent when the row number has not changed, yet another entry now stands
    // there, so the row header is announced here.
    if (m_shownCurrent == m_current && m_current >= 0)
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
    emit changed();
}

bool ReportList::append()
{
    if (!m_open)
        return false;
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(ReportEntry());
    endInsertRows();
    // No changed() yet: the entry is still blank, and a save at this point would write it without
    // its fields.
    moveCurrent(row);
    return true;
}

void ReportList::post()
{
    if (!m_open || m_current < 0)
        return;
    emit changed();
}

QString ReportList::text(int field) const
{
    if (m_current < 0)
        return {};
    // The date goes through bytes(), which chooses between the formatted date and the text kept
    // from the file.
    if (field == cDateTime)
        return CodePage::decode(bytes(cDateTime));
    return CodePage::decode(m_rows.at(m_current).bytes(field));
}

QByteArray ReportList::bytes(int field) const
{
    if (m_current < 0)
        return {};
    const ReportEntry &e = m_rows.at(m_current);
    if (field == cDateTime)
        return e.cDateTime.isValid() ? CodePage::encode(listDateTimeText(e.cDateTime)) : e.dateText;
    return e.bytes(field);
}

QDateTime ReportList::dateTime() const
{
    return m_current < 0 ? QDateTime() : m_rows.at(m_current).cDateTime;
}

QByteArray ReportList::storedBytes(int field, const QByteArray &value)
{
    QByteArray v = value;
    // Each control byte is replaced by one blank, so the length is unchanged before the cut. The
    // cut counts bytes: a caption of 53 keeps its first 50.
    for (char &c : v)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    const int width = fieldWidth(field);
    if (width > 0 && v.size() > width)
        v.truncate(width);
    return v;
}

void ReportList::setBytes(int field, const QByteArray &value)
{
    // The lower bound shuts out negative fields and also the date, which is set through
    // setDateTime().
    if (m_current < 0 || field <= cDateTime || field >= ReportFieldCount)
        return;
    m_rows[m_current].setBytes(field, storedBytes(field, value));
    if (columnOf(field) < 0)
        return; // not shown
    const QModelIndex i = index(m_current, columnOf(field));
    emit dataChanged(i, i);
}

void ReportList::setText(int field, const QString &value)
{
    if (field == cDateTime) {
        setDateTime(listDateTimeFromText(value));
        return;
    }
    setBytes(field, CodePage::encode(value));
}

void ReportList::setDateTime(const QDateTime &value)
{
    if (m_current < 0)
        return;
    m_rows[m_current].cDateTime = value;
    // Left in place, the old unread text would show again whenever the new value is invalid, since
    // data() and bytes() fall back to it.
    m_rows[m_current].dateText.clear();
    const QModelIndex i = index(m_current, columnOf(cDateTime));
    emit dataChanged(i, i);
}

QString ReportList::fieldText(const QString &name) const
{
    const int f = fieldByName(name);
    return f < 0 ? QString() : text(f);
}

void ReportList::suspendDisplay()
{
    ++m_suspended;
}

void ReportList::resumeDisplay()
{
    // Only the outermost resume shows the cursor. If it went from row 2 to 7 and then to 4
    // meanwhile, views see one move from 2 to 4; a resume without a suspend does nothing.
    if (m_suspended > 0 && --m_suspended == 0)
        showCurrent();
}

void ReportList::setEntries(QList<ReportEntry> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_current = m_rows.isEmpty() ? -1 : 0;
    // After the reset no marker counts as shown, so showCurrent() announces row 0 even if row 0
    // was the one shown before.
    m_shownCurrent = -1;
    m_atEnd = m_rows.isEmpty();
    endResetModel();
    showCurrent();
}

void ReportList::appendEntries(const QList<ReportEntry> &rows)
{
    if (rows.isEmpty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
}

void ReportList::removeRowAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    // A cursor below the removed row moves up with its entry: 3 becomes 2 when row 1 goes. A
    // cursor on the removed row keeps its number and so takes the next entry, unless it was the
    // last; then it steps back, to -1 when the list is empty.
    if (m_current > row || m_current >= count())
        --m_current;
    if (m_shownCurrent > row || m_shownCurrent >= count())
        --m_shownCurrent;
    endRemoveRows();
}

void ReportList::insertRowAt(int row, const ReportEntry &entry)
{
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, entry);
    // A cursor at or below the insertion point moves down with its entry; -1 stays -1.
    if (m_current >= row)
        ++m_current;
    if (m_shownCurrent >= row)
        ++m_shownCurrent;
    endInsertRows();
}

// Drops the rows the target lacks, then walks the target and inserts what is missing. From A B C D
// to A C E D, B is removed and E is inserted at row 2, while A, C and D are never touched. Each
// key list must run parallel to its rows. changed() is not emitted, because the store calls this
// at the end of a write and would start another.
void ReportList::syncEntries(QList<QByteArray> keys, const QList<ReportEntry> &target,
                             const QList<QByteArray> &targetKeys)
{
    if (!m_open || keys == targetKeys)
        return;
    // Counts rather than a set, so duplicates come out right: with two equal lines here and one in
    // the target, the first stays and the second goes.
    QHash<QByteArray, int> wanted;
    for (const QByteArray &k : targetKeys)
        ++wanted[k];
    QList<bool> keep(keys.size(), false);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto it = wanted.find(keys.at(i));
        if (it != wanted.end() && *it > 0) {
            --*it;
            keep[i] = true;
        }
    }
    m_removing = true; // views move their cursors while rows come and go
    // Going from the end keeps the lower indexes in keep valid, and keys shrinks in step with the
    // rows.
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        if (!keep.at(i)) {
            removeRowAt(int(i));
            keys.removeAt(i);
        }
    }
    qsizetype i = 0;
    for (qsizetype j = 0; j < targetKeys.size(); ++j, ++i) {
        if (i < keys.size() && keys.at(i) == targetKeys.at(j))
            continue;
        insertRowAt(int(i), target.at(j));
        keys.insert(i, targetKeys.at(j));
    }
    // Rows kept in another order than the target's.
    while (keys.size() > i) {
        removeRowAt(int(keys.size() - 1));
        keys.removeLast();
    }
    m_removing = false;
    // The cursor is -1 here if the list was empty at some point on the way, so it starts again on
    // the first row.
    if (m_current < 0 && count() > 0)
        m_current = 0;
    m_atEnd = m_current < 0;
    showCurrent();
    // Row removals and insertions shift the real and the shown cursor together, so showCurrent()
    // may see no difference though the number changed; the signal is therefore sent in any case.
    if (m_suspended == 0)
        emit currentMoved(m_current); // the grid's cursor follows the same entry
}

} // namespace fm
