#pragma once

#include "jobs/FindRegister.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// The end of a register search: a line per port, the ports where a register
// answered to choose from, and why the others gave nothing.
class TFindResultDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFindResultDlg(QWidget *parent = nullptr);

    // Shows the results modally; the index of the chosen probe, or -1.
    int Execute(const QList<fm::PortProbe> &probes);

    QLabel *SummaryLabel;
    QListWidget *ResultList;
    QPushButton *UseBtn;
    QPushButton *CloseBtn;

private:
    QList<fm::PortProbe> m_probes;
};
