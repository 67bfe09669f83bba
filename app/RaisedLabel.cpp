/*
 * Paints the same text three times, offset highlight, offset shadow, then the face, to get the
 * raised look.
 */
#include "app/RaisedLabel.h"

#include <QPainter>

namespace fm {

RaisedLabel::RaisedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void RaisedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = contentsRect();
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextShowMnemonic;
    p.setFont(font());
    p.setPen(m_highlight);
    p.drawText(r.translated(-1, -1), flags, text());
    p.setPen(m_shadow);
    p.drawText(r.translated(1, 1), flags, text());
    p.setPen(palette().color(foregroundRole()));
    // Drawn last, so it covers both copies except their one-pixel edges.
    p.drawText(r, flags, text());
}

} // namespace fm
