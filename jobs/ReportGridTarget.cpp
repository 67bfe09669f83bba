/*
 * Adapts the borrowed ReportLines to the grid interface; only the current row is kept here, and
 * both callbacks are optional.
 */
#include "jobs/ReportGridTarget.h"

#include "store/ReportLines.h"
#include "store/ReportText.h"

namespace fm {

void ReportLinesGrid::ClearReportGrid()
{
    m_lines.clearText();
}
int ReportLinesGrid::rowCount() const
{
    return m_lines.count();
}
void ReportLinesGrid::setRowCount(int rows)
{
    m_lines.setRowCount(rows);
}
void ReportLinesGrid::setRow(int row, const QByteArray &text)
{
    m_lines.setLine(row, text);
}

void ReportLinesGrid::setCurrentRow(int row)
{
    // Stored before the call, so a callback that reads currentRow() already gets the new row.
    m_current = row;
    if (onCurrentRow)
        onCurrentRow(row);
}

void ReportLinesGrid::SaveReportText(const QString &path)
{
    if (onSave)
        onSave(path);
    else
        WriteReportText(ReportTextPath(path), m_lines.lines());
}

} // namespace fm
