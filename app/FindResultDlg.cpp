/*
 * Shows the outcome of a search as a modal list and returns the index of the port picked, or -1.
 * The constructor builds and wires the widgets once; Execute refills them, runs the dialog and
 * reads the current row. Items are appended one per probe in order, so a row number is also an
 * index into the probes.
 */
#include "app/FindResultDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFindResultDlg::TFindResultDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindResultDlg"));
    setWindowTitle(QStringLiteral("Find the register"));

    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    ResultList = new QListWidget(this);
    ResultList->setObjectName(QStringLiteral("ResultList"));
    UseBtn = new QPushButton(QStringLiteral("&Use"), this);
    UseBtn->setObjectName(QStringLiteral("UseBtn"));
    UseBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(UseBtn);
    buttons->addWidget(CloseBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SummaryLabel);
    layout->addWidget(ResultList);
    layout->addLayout(buttons);
    resize(560, 240);

    connect(UseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResultList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ResultList, &QListWidget::currentRowChanged, this, [this](int row) {
        UseBtn->setEnabled(row >= 0 && row < m_probes.size() &&
                           m_probes.at(row).outcome == fm::PortProbe::Found);
    });
}

int TFindResultDlg::Execute(const QList<fm::PortProbe> &probes)
{
    // Stored before the list is touched, because clearing it can fire currentRowChanged and that
    // handler checks rows against m_probes.
    m_probes = probes;
    ResultList->clear();
    int first = -1;
    for (int i = 0; i < probes.size(); ++i) {
        const fm::PortProbe &p = probes.at(i);
        auto *item =
            new QListWidgetItem(p.device + QStringLiteral("\n    ") + p.describe(), ResultList);
        // Ports without a register stay readable but cannot be picked. With outcomes failed,
        // Found, Found, first ends as 1, the earliest usable row.
        if (p.outcome != fm::PortProbe::Found)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        else if (first < 0)
            first = i;
    }
    QString summary = fm::findSummary(probes);
    summary[0] = summary.at(0).toUpper();
    SummaryLabel->setText(first >= 0 ? summary + QStringLiteral(". Choose the port to use:")
                                     : summary + QLatin1Char('.'));
    ResultList->setCurrentRow(first);
    // Set by hand as well: going from no row to row -1 is no change, so the handler would not run.
    UseBtn->setEnabled(first >= 0);
    UseBtn->setVisible(first >= 0);
    if (exec() != QDialog::Accepted)
        return -1;
    // Checked again because a double click accepts the dialog directly, without going through the
    // button and its enabled state.
    const int row = ResultList->currentRow();
    return row >= 0 && row < probes.size() && probes.at(row).outcome == fm::PortProbe::Found ? row
                                                                                             : -1;
}
