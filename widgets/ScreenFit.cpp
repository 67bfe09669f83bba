#include "widgets/ScreenFit.h"

#include <QRect>
#include <QWidget>

namespace fm {

void placeOnScreen(QWidget *window, const QRect &available)
{
    const QSize room = available.size() - QSize(kFrameWidth, kFrameHeight);
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    const QSize outer = window->size() + QSize(kFrameWidth, kFrameHeight);
    window->move(available.x() + qMax(0, (available.width() - outer.width()) / 2),
                 available.y() + qMax(0, (available.height() - outer.height()) / 2));
}

} // namespace fm
