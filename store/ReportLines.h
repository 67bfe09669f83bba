#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>

namespace fm {

// The text of the report on show: one row per line, one column. Rows hold the
// register's bytes; they are decoded through the code page only for display.
// It starts with one empty row. The report grid is a view over it, so a report
// of any length costs only the rows on screen.
class ReportLines : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ReportLines(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the decoded text; Qt::UserRole: the bytes.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // EditRole with a QString is encoded in the code page (language files set
    // row 0 this way); Qt::UserRole with a QByteArray is taken as it is.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int count() const { return int(m_lines.size()); }
    const QList<QByteArray> &lines() const { return m_lines; }
    QByteArray line(int row) const { return m_lines.value(row); }

    // Replaces every row (a loaded or uploaded report).
    void setLines(QList<QByteArray> lines);
    void setLine(int row, const QByteArray &bytes);
    // Rows added are empty; rows removed go from the end. At least one row stays.
    void setRowCount(int rows);
    // Every row's text becomes empty; the number of rows stays.
    void clearText();

    // The row kept in view while a long report grows; views follow it.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

signals:
    void currentRowChanged(int row);

private:
    QList<QByteArray> m_lines;
    int m_current = 0;
};

} // namespace fm
