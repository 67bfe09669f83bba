#pragma once

class QAbstractItemView;

namespace fm {

// Lets Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab all move the focus out of a
// grid: arrows move inside it. Qt passes Ctrl+Tab to the view's own key
// handling, where it goes nowhere, so the keyboard user would stay caught.
void letTabLeave(QAbstractItemView *view);

} // namespace fm
