#pragma once

#include "base/Messages.h"

class QMessageBox;
class QWidget;

namespace fm {

// Installs QMessageBox as the presenter of every fm::Messages box.
void installWidgetMessages();

// The box the presenter shows, not yet shown (also for the layout checks).
QMessageBox *makeMessageBox(Messages::Icon icon, const QString &title, const QString &text,
                            Messages::Buttons buttons, QWidget *parent = nullptr);

} // namespace fm
