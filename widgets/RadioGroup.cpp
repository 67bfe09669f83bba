#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace fm {

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int columns,
                       QWidget *parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)), m_grid(new QGridLayout(this)),
      m_columns(qMax(1, columns))
{
    m_grid->setContentsMargins(8, 2, 8, 2);
    m_grid->setVerticalSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        m_buttons.append(b);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            emit itemIndexChanged(id);
    });
    relayout();
}

void RadioGroup::relayout()
{
    const int perColumn = (m_buttons.size() + m_columns - 1) / m_columns;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_grid->addWidget(m_buttons.at(i), i % qMax(1, perColumn), i / qMax(1, perColumn));
}

QString RadioGroup::itemText(int i) const
{
    return i >= 0 && i < m_buttons.size() ? m_buttons.at(i)->text() : QString();
}

void RadioGroup::setItemText(int i, const QString &text)
{
    if (i >= 0 && i < m_buttons.size())
        m_buttons.at(i)->setText(text);
}

QStringList RadioGroup::items() const
{
    QStringList out;
    for (const QRadioButton *b : m_buttons)
        out << b->text();
    return out;
}

int RadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index < -1)
        index = -1;
    if (index >= m_buttons.size())
        index = m_buttons.size() - 1;
    if (index < 0) {
        // An exclusive group never unchecks its last choice by itself.
        m_group->setExclusive(false);
        for (QRadioButton *b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    QRadioButton *chosen = m_buttons.at(index);
    chosen->setChecked(true);
    // Tab comes into the group on the chosen button (Qt gives the Tab stop to
    // the button that last had the focus), and a focus inside the group moves
    // with the choice: a screen reader must not read an unchecked rate while
    // another is checked.
    bool focusInside = false;
    for (QRadioButton *b : std::as_const(m_buttons)) {
        focusInside = focusInside || b->hasFocus();
        b->setFocusPolicy(b == chosen ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (focusInside)
        chosen->setFocus(Qt::OtherFocusReason);
}

} // namespace fm
