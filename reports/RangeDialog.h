#pragma once

#include "jobs/UploadRange.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace fm {

class RadioGroup;
class ReportList;

// The range dialog: a Z range or a date range and the report name. Created
// once and kept, so what the operator typed stays from one upload to the next.
class RangeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RangeDialog(QWidget *parent = nullptr);

    // Shows the dialog modally; true when the operator accepted it, and then
    // range() holds the choice. On false it is left as it was.
    bool execute();

    // The choice as the upload flows take it; valid after Execute() returned true.
    const UploadRange &range() const { return m_range; }

    // The report list whose entries count as existing reports when a name is
    // accepted (it matches names in any letter case); none by default.
    void setReportList(const ReportList *list) { m_reportList = list; }

    // The chosen radio item, kRangeByZ or kRangeByDate: the radio group's itemIndex().
    int rangeTypeIndex() const;
    void setRangeTypeIndex(int index);

    // Controls; each comment gives the object name language files address it by.
    RadioGroup *rangeTypeGroup = nullptr; // "RangeTypeRG"
    QRadioButton *byZButton = nullptr;    // its item 0, "Z range"
    QRadioButton *byDateButton = nullptr; // its item 1, "Date range"
    QLabel *nameLabel = nullptr;          // "FileName"
    QLineEdit *nameEdit = nullptr;        // "edt1"
    QStackedWidget *rangePages = nullptr; // "Notebook1"
    QLabel *zFromLabel = nullptr;         // "Label1"
    QLineEdit *zFromEdit = nullptr;       // "ZCountFromEdit"
    QLabel *zToLabel = nullptr;           // "Label2"
    QLineEdit *zToEdit = nullptr;         // "ZCountToEdit"
    QCheckBox *zToEndCheck = nullptr;     // "ZCountEndCheck"
    QLabel *dateFromLabel = nullptr;      // "Label3"
    QLineEdit *dateFromEdit = nullptr;    // "DateFromEdit"
    QLabel *dateToLabel = nullptr;        // "Label4"
    QLineEdit *dateToEdit = nullptr;      // "DateToEdit"
    QCheckBox *dateToEndCheck = nullptr;  // "DateEndCheck"
    QPushButton *acceptButton = nullptr;  // "BitBtn1"
    QPushButton *rejectButton = nullptr;  // "BitBtn2"

public slots:
    void rangeTypeClicked();
    void acceptButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The caption of the listed report this file name would replace, or empty.
    QString listedCaption(const QString &fileName) const;

    UploadRange m_range;
    const ReportList *m_reportList = nullptr;
    void resetRangeType();
    void onShown();
    void fitTexts();
    // Shared by the four number edits: true when the typed character is dropped.
    bool dropsKey(QChar key) const;
    void warn(const QString &text);
};

} // namespace fm
