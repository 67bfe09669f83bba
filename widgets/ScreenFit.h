#pragma once

class QRect;
class QWidget;

namespace fm {

// Room a window manager's title bar and borders take around a window: the
// frame's left edge and title bar lie left of and above the window's place.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;
constexpr int kFrameLeft = 8;
constexpr int kFrameTop = 32;

// Shrinks a top-level window (not below its minimum size) so that it fits,
// with its frame, into the screen's available area, and centres it there: at
// a large scale factor the window's first size can be taller than the
// screen, leaving the title bar out of reach.
void placeOnScreen(QWidget *window, const QRect &available);

} // namespace fm
