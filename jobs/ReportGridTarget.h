#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace fm {

class ReportLines;

// What the upload flows write the report into: the text grid of the report
// window, one line a row. Rows hold the register's bytes as they came.
class ReportGridTarget
{
public:
    virtual ~ReportGridTarget() = default;

    // Every row empty; the number of rows stays.
    virtual void ClearReportGrid() = 0;
    virtual int rowCount() const = 0;
    // Rows gained are empty.
    virtual void setRowCount(int rows) = 0;
    virtual void setRow(int row, const QByteArray &text) = 0;
    // The row kept in view while a long report grows.
    virtual void setCurrentRow(int row) = 0;
    // Every row, in order, as one line of the report text file. Throws
    // FileError with the file system's message.
    virtual void SaveReportText(const QString &path) = 0;
};

// The grid over the report text model that the report window shows (and that
// the command line and the tests use without a window).
class ReportLinesGrid : public ReportGridTarget
{
public:
    explicit ReportLinesGrid(ReportLines &lines) : m_lines(lines) {}

    void ClearReportGrid() override;
    int rowCount() const override;
    void setRowCount(int rows) override;
    void setRow(int row, const QByteArray &text) override;
    void setCurrentRow(int row) override;
    void SaveReportText(const QString &path) override;

    // Called with the current row (the report window scrolls to it).
    std::function<void(int)> onCurrentRow;
    // Replaces the save (the report window saves through its own operation).
    std::function<void(const QString &)> onSave;

    int currentRow() const { return m_current; }
    ReportLines &lines() const { return m_lines; }

private:
    ReportLines &m_lines;
    int m_current = 0;
};

} // namespace fm
