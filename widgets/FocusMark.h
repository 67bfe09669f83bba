#pragma once

class QToolButton;

namespace fm {

// A flat tool button looks the same with and without the focus; this draws
// a frame around it while it holds the focus, so Tab shows where it landed.
void markFocus(QToolButton *button);

} // namespace fm
