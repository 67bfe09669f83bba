#pragma once

namespace fm {

// Installs QMessageBox as the presenter of every fm::Messages box.
void installWidgetMessages();

} // namespace fm
