#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

namespace fm {

// The fields of the report list, in table order (also the list file's order).
enum ReportField { cDateTime = 0, Caption = 1, FileName = 2, sType = 3, ReportFieldCount = 4 };

// One entry. Texts are kept as the 8-bit bytes of the list file (system code
// page), already cut to their field's width; they are decoded only for display.
struct ReportEntry
{
    // Local wall-clock time; date() and time() are what the list shows. Read
    // from the list file it carries the day's fixed UTC offset rather than
    // Qt::LocalTime (the same instant, built without asking the zone each time).
    QDateTime cDateTime;
    // The list file's date text when no locale read it: shown and written back
    // as it was, so the entry is never lost over its date. Empty otherwise.
    QByteArray dateText;
    QByteArray Caption;
    QByteArray FileName;
    QByteArray sType;

    QByteArray bytes(int field) const;
    void setBytes(int field, const QByteArray &value);
    bool operator==(const ReportEntry &o) const
    {
        return cDateTime == o.cDateTime && dateText == o.dateText && Caption == o.Caption &&
               FileName == o.FileName && sType == o.sType;
    }
};

// The in-memory table reportList: an ordered list of entries (no index, no sort,
// new entries always at the end) with a current entry, as a record table has.
// It is the model the list grid shows. Operations on a table that is not open
// (its directories could not be created) do nothing and find nothing.
class ReportList : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ReportList(QObject *parent = nullptr);

    // Field names and widths (characters = bytes of the code page; 0 for the date-time).
    static QString fieldName(int field);
    static int fieldWidth(int field);
    // The field of a name, ignoring letter case; -1 when no field has that name.
    static int fieldByName(const QString &name);

    // The model's columns are those the list grid shows, in the order shown:
    // the type, the caption, the date-time. The file name is a field but no
    // column: a hidden column would still be met by screen readers, which
    // read the model's columns in the model's order.
    static constexpr int ColumnCount = 3;
    static int columnOf(int field); // -1 for a field with no column
    static int fieldOf(int column); // -1 past the last column

    // QAbstractTableModel, by column (see columnOf). DisplayRole gives decoded text (the date-time
    // in the list's regional form); Qt::UserRole the stored value (bytes or QDateTime).
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Open/close. Closing drops the entries; opening an open table keeps them.
    bool isOpen() const { return m_open; }
    void open();
    void close();

    int count() const { return int(m_rows.size()); }
    const ReportEntry &entry(int row) const { return m_rows.at(row); }
    const QList<ReportEntry> &entries() const { return m_rows; }

    // The current entry: -1 only when the list is empty.
    int current() const { return m_current; }
    void setCurrent(int row);

    // Walk: first(); while (!atEnd()) { ...; next(); }
    void first();
    void next();
    bool atEnd() const { return m_atEnd; }

    // Finds an entry whose Caption equals the text, ignoring letter case (whole
    // value). Found: it becomes current, true. Not found: current unchanged, false.
    bool findCaption(const QString &caption);
    bool findCaptionBytes(const QByteArray &caption);

    // Deletes the current entry (its report file stays). The next entry, or the
    // last one, becomes current. Emits changed().
    void removeCurrent();

    // Appends an empty entry at the end and makes it current; the caller sets
    // the fields and then calls post(), which emits changed().
    bool append();
    void post();

    // Fields of the current entry. Texts are encoded in the code page, TAB and
    // line breaks become blanks (the list file cannot carry them), and the value
    // is cut to the field's width.
    QString text(int field) const;
    QByteArray bytes(int field) const;
    QDateTime dateTime() const;
    void setText(int field, const QString &value);
    void setBytes(int field, const QByteArray &value);
    void setDateTime(const QDateTime &value);
    // The same by field name (ignoring case).
    QString fieldText(const QString &name) const;

    // While suspended, moving the current entry is not shown on screen
    // (nested calls count). Resuming shows where the cursor is now.
    void suspendDisplay();
    void resumeDisplay();
    bool displaySuspended() const { return m_suspended > 0; }

    // Replaces every entry at once (the list file load); the first becomes current.
    void setEntries(QList<ReportEntry> rows);
    // Appends many entries with one model signal (the list file load).
    void appendEntries(const QList<ReportEntry> &rows);

    // Brings the entries in line with `target` by removing and inserting rows
    // (never a reset), so views keep their selection and cursor on the entries
    // that stay. `keys` name the present rows, `targetKeys` the target's (equal
    // keys are the same entry). The current entry stays where it is while it
    // stays; when it goes, the row that takes its place becomes current.
    void syncEntries(QList<QByteArray> keys, const QList<ReportEntry> &target,
                     const QList<QByteArray> &targetKeys);

    // Stored form of a text value: code page bytes, no TAB/CR/LF, cut to width.
    static QByteArray storedBytes(int field, const QByteArray &value);

signals:
    // The cursor moved (not sent while the display is suspended).
    void currentMoved(int row);
    // An entry was posted or removed: the list file should follow.
    void changed();

private:
    void moveCurrent(int row);
    void removeRowAt(int row);
    void insertRowAt(int row, const ReportEntry &entry);
    void showCurrent();

    QList<ReportEntry> m_rows;
    std::array<QString, ReportFieldCount> m_titles;
    int m_current = -1;
    int m_shownCurrent = -1;
    bool m_atEnd = true;
    bool m_open = false;
    int m_suspended = 0;
    bool m_removing = false;
};

} // namespace fm
