#pragma once

#include "jobs/FindRegister.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace fm {

// The end of a register search: a line per port, the ports where a register
// answered to choose from, and why the others gave nothing.
class FindResultDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FindResultDialog(QWidget *parent = nullptr);

    // Shows the results modally; the index of the chosen probe, or -1.
    int execute(const QList<PortProbe> &probes);

    QLabel *summaryLabel;     // "SummaryLabel"
    QListWidget *resultList;  // "ResultList"
    QPushButton *useButton;   // "UseBtn"
    QPushButton *closeButton; // "CloseBtn"

private:
    QList<PortProbe> m_probes;
};

} // namespace fm
