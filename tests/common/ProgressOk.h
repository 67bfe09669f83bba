#pragma once

// The operator's OK in the progress window, pressed by the test whenever an
// error stop shows it. A flow that stops where a test did not expect it then
// ends at once and the test's comparisons fail, instead of waiting for an OK
// nobody presses until ctest's time-out.

#include "app/ProgressWindow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace fm {

class ProgressOk : public QObject
{
public:
    // beforeOk, when given, runs with the error on screen, just before OK.
    explicit ProgressOk(ProgressWindow *form, std::function<void()> beforeOk = {})
        : m_form(form), m_beforeOk(std::move(beforeOk))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_form || !m_form->okButton()->isVisible())
                return;
            stops << m_form->statusLabel()->text();
            if (m_beforeOk)
                m_beforeOk();
            m_form->okButton()->click();
        });
        m_timer.start();
    }

    // The status text on show at each error stop, in order.
    QStringList stops;

private:
    QPointer<ProgressWindow> m_form;
    std::function<void()> m_beforeOk;
    QTimer m_timer;
};

} // namespace fm
