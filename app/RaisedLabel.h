#pragma once

#include <QLabel>

namespace fm {

// A label whose text stands out of the window: a light edge above left and a
// shadow below right. Language files treat it as any label.
class RaisedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RaisedLabel(const QString &text, QWidget *parent = nullptr);

    void setHighlightColor(const QColor &c)
    {
        m_highlight = c;
        update();
    }
    void setShadowColor(const QColor &c)
    {
        m_shadow = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_highlight = Qt::white;
    QColor m_shadow = Qt::gray;
};

} // namespace fm
