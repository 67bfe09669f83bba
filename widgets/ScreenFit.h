#pragma once

class QRect;
class QWidget;

namespace fm {

// Room a window manager's title bar and borders take around a window.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

// Shrinks a top-level window (not below its minimum size) so that it fits,
// with its frame, into the screen's available area, and centres it there: at
// a large scale factor the window's first size can be taller than the
// screen, leaving the title bar out of reach.
void placeOnScreen(QWidget *window, const QRect &available);

} // namespace fm
