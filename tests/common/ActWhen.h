#pragma once

// Test steps that wait for the program to get somewhere: the check is polled
// on the event loop, so it also runs inside modal loops and the link's waits.

#include <QObject>
#include <QTimer>
#include <functional>

namespace fm {

// Once cond holds, act, once. The poll is a child of owner and ends with it.
inline void actWhen(QObject *owner, std::function<bool()> cond, std::function<void()> act)
{
    auto *poll = new QTimer(owner);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, cond = std::move(cond), act = std::move(act)] {
                         if (!cond())
                             return;
                         poll->stop();
                         poll->deleteLater();
                         act();
                     });
    poll->start();
}

} // namespace fm
