#include "widgets/TabLeaves.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace fm {

namespace {
// Hands Ctrl+Tab on as the same key without Ctrl: the view then moves the
// focus exactly as Tab and Shift+Tab do.
class CtrlTabFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier) ||
            (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            return false;
        QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier);
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};
} // namespace

void letTabLeave(QAbstractItemView *view)
{
    view->setTabKeyNavigation(false);
    view->installEventFilter(new CtrlTabFilter(view));
}

} // namespace fm
