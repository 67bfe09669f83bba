#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace fm {

// A captioned group of exclusive choices addressed by index, as one control:
// language files set its caption under its name and item i under name + (i + 1).
// Items fill the columns top to bottom, then left to right.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit RadioGroup(const QString &caption, const QStringList &items, int columns = 1,
                        QWidget *parent = nullptr);

    int itemCount() const { return m_buttons.size(); }
    QString itemText(int i) const;
    void setItemText(int i, const QString &text);
    QStringList items() const;

    // -1: nothing chosen. Below -1 acts as -1; past the last item selects the last.
    int itemIndex() const;
    void setItemIndex(int index);

    // The choice's button (tests press it like an operator would).
    QRadioButton *button(int i) const { return m_buttons.value(i); }

signals:
    void itemIndexChanged(int index);

private:
    void relayout();

    QButtonGroup *m_group;
    QGridLayout *m_grid;
    QList<QRadioButton *> m_buttons;
    int m_columns;
};

} // namespace fm
