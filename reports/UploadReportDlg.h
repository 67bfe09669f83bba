#pragma once

#include "jobs/UploadRange.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TRadioGroup;

namespace fm {

// The range dialog: a Z range or a date range and the report name. Created
// once and kept, so what the operator typed stays from one upload to the next.
class TUploadReportDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TUploadReportDlg(QWidget *parent = nullptr);

    // Shows the dialog modally; true when the operator accepted it, and then
    // range() holds the choice. On false it is left as it was.
    bool Execute();

    // The choice as the upload flows take it; valid after Execute() returned true.
    const UploadRange &range() const { return m_range; }

    // The chosen radio item, kRangeByZ or kRangeByDate: the radio group's itemIndex().
    int rangeTypeIndex() const;
    void setRangeTypeIndex(int index);

    // Controls, named as the language files address them.
    TRadioGroup *RangeTypeRG = nullptr;
    QRadioButton *RangeTypeZ = nullptr;    // its item 0, "Z range"
    QRadioButton *RangeTypeDate = nullptr; // its item 1, "Date range"
    QLabel *FileName = nullptr;
    QLineEdit *edt1 = nullptr;
    QStackedWidget *Notebook1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *ZCountFromEdit = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *ZCountToEdit = nullptr;
    QCheckBox *ZCountEndCheck = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *DateFromEdit = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *DateToEdit = nullptr;
    QCheckBox *DateEndCheck = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

public slots:
    void RangeTypeRGClick();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UploadRange m_range;
    void FormCreate();
    void FormShow();
    void fitTexts();
    // Shared by the four number edits: true when the typed character is dropped.
    bool ZCountFromEditKeyPress(QChar key) const;
    void warn(const QString &text);
};

} // namespace fm
