/*
 * Holds a report as raw byte lines and serves them to Qt views as a one-column table. Text is
 * decoded when data() is asked for it and encoded on its way in through setData(), which hands the
 * bytes to setLine(). Changes to the lines are announced with the matching model signal, so
 * attached views stay in step, and neither setLines() nor setRowCount() leaves the table without a
 * row.
 */
#include "store/ReportLines.h"

#include "base/CodePage.h"

namespace fm {

ReportLines::ReportLines(QObject *parent) : QAbstractTableModel(parent), m_lines(1) {}

int ReportLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int ReportLines::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant ReportLines::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return CodePage::decode(m_lines.at(index.row()));
    if (role == Qt::UserRole)
        return m_lines.at(index.row());
    return {};
}

bool ReportLines::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || index.row() >= count())
        return false;
    if (role == Qt::UserRole)
        setLine(index.row(), value.toByteArray());
    else if (role == Qt::EditRole || role == Qt::DisplayRole)
        setLine(index.row(), CodePage::encode(value.toString()));
    else
        return false;
    return true;
}

Qt::ItemFlags ReportLines::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ReportLines::setLines(QList<QByteArray> lines)
{
    // Row 0 must exist even for an empty report, since setLine() and setData() refuse a row at or
    // past count().
    if (lines.isEmpty())
        lines.append(QByteArray());
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

void ReportLines::setLine(int row, const QByteArray &bytes)
{
    if (row < 0 || row >= count())
        return;
    m_lines[row] = bytes;
    const QModelIndex i = index(row, 0);
    emit dataChanged(i, i);
}

void ReportLines::setRowCount(int rows)
{
    // Zero or a negative number counts as 1: setRowCount(0) on five rows removes rows 1 to 4 and
    // keeps row 0 with its text.
    rows = qMax(rows, 1);
    const int now = count();
    if (rows > now) {
        beginInsertRows(QModelIndex(), now, rows - 1);
        m_lines.resize(rows);
        endInsertRows();
    } else if (rows < now) {
        beginRemoveRows(QModelIndex(), rows, now - 1);
        m_lines.resize(rows);
        endRemoveRows();
    }
}

void ReportLines::clearText()
{
    for (QByteArray &line : m_lines)
        line.clear();
    if (!m_lines.isEmpty())
        emit dataChanged(index(0, 0), index(count() - 1, 0));
}

void ReportLines::setCurrentRow(int row)
{
    m_current = row;
    emit currentRowChanged(row);
}

} // namespace fm
