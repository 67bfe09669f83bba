/*
 * Shows the outcome of a port search and lets the user pick a port where the register was found.
 * execute() fills the list, preselects the first usable port, runs the dialog modally and returns
 * the chosen index, or -1. List rows and probes share the same order, so a row number is also an
 * index into the caller's list and into m_probes, which the selection handler reads.
 */
#include "app/FindResultDialog.h"
#include "base/Texts.h"
#include "widgets/MakeNamed.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace fm {

FindResultDialog::FindResultDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindResultDlg"));
    setWindowTitle(QStringLiteral("Find the register"));

    summaryLabel = makeNamed<QLabel>("SummaryLabel", this);
    summaryLabel->setWordWrap(true);
    resultList = makeNamed<QListWidget>("ResultList", this);
    resultList->setAccessibleName(QStringLiteral("Ports searched"));
    // Ports without the register cannot be chosen, but their reason must stay
    // readable: a dark grey, not the style's faint disabled text.
    QPalette readable = resultList->palette();
    readable.setColor(QPalette::Disabled, QPalette::Text, QColor(0x5e, 0x5e, 0x5e));
    resultList->setPalette(readable);
    useButton = makeNamed<QPushButton>("UseBtn", QStringLiteral("&Use"), this);
    useButton->setDefault(true);
    closeButton = makeNamed<QPushButton>("CloseBtn", QStringLiteral("Close"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(useButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(resultList);
    layout->addLayout(buttons);
    resize(560, 240);

    connect(useButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(resultList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // The row is -1 when nothing is current, hence the range check before m_probes is read.
    connect(resultList, &QListWidget::currentRowChanged, this, [this](int row) {
        useButton->setEnabled(row >= 0 && row < m_probes.size() &&
                              m_probes.at(row).outcome == PortProbe::Found);
    });
}

int FindResultDialog::execute(const QList<PortProbe> &probes)
{
    // Set before the list is cleared, because changes of the current row make the handler look
    // into m_probes.
    m_probes = probes;
    resultList->clear();
    int first = -1;
    for (int i = 0; i < probes.size(); ++i) {
        const PortProbe &p = probes.at(i);
        auto *item =
            new QListWidgetItem(p.device + QStringLiteral("\n    ") + p.describe(), resultList);
        // With outcomes failed, found, found, row 0 is disabled and first becomes 1.
        if (p.outcome != PortProbe::Found)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        else if (first < 0)
            first = i;
    }
    QString summary = findSummary(probes);
    // An empty summary has no first character to change.
    if (!summary.isEmpty())
        summary[0] = summary.at(0).toUpper();
    summaryLabel->setText(first >= 0 ? summary + texts().findTexts[FindText::ChoosePort]
                                     : summary + QLatin1Char('.'));
    resultList->setCurrentRow(first);
    // Set explicitly, since no signal comes when the current row stays at -1.
    useButton->setEnabled(first >= 0);
    useButton->setVisible(first >= 0);
    if (exec() != QDialog::Accepted)
        return -1;
    const int row = resultList->currentRow();
    // A double-click accepts the dialog too, without going through the Use button, so the row is
    // checked again.
    return row >= 0 && row < probes.size() && probes.at(row).outcome == PortProbe::Found ? row : -1;
}

} // namespace fm
