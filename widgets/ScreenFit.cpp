#include "widgets/ScreenFit.h"

#include <QRect>
#include <QWidget>

namespace fm {

void placeOnScreen(QWidget *window, const QRect &available)
{
    const QSize room = available.size() - QSize(kFrameWidth, kFrameHeight);
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    const QSize outer = window->size() + QSize(kFrameWidth, kFrameHeight);
    // Before it is shown the window manager places the window itself there,
    // its frame around it: the title bar must not land above the screen.
    window->move(available.x() + qMax(0, (available.width() - outer.width()) / 2) + kFrameLeft,
                 available.y() + qMax(0, (available.height() - outer.height()) / 2) + kFrameTop);
}

} // namespace fm
