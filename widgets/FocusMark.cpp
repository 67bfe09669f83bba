/*
 * Pairs a focus policy that takes Tab but not clicks with a focus-only style rule.
 */
#include "widgets/FocusMark.h"

#include <QToolButton>

namespace fm {

void markFocus(QToolButton *button)
{
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(
        QStringLiteral("QToolButton:focus { border: 1px solid palette(highlight); "
                       "border-radius: 2px; }"));
}

} // namespace fm
