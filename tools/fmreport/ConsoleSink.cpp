#include "tools/fmreport/ConsoleSink.h"

#include <QTextStream>

namespace fm {

void ConsoleSink::show()
{
    m_state = ProgressState::Working;
    m_total = 0;
    m_done = false;
}

void ConsoleSink::close()
{
    m_done = true;
}

void ConsoleSink::showStatus(bool error, const QString &text)
{
    if (m_state == ProgressState::Closed)
        return;
    if (error) {
        m_state = ProgressState::ErrorWaits;
        // Like every error of the program, named for the reader of a log.
        m_err << "fmreport: " << text << Qt::endl;
    } else {
        m_out << text << Qt::endl;
    }
}

void ConsoleSink::setMargin(int total)
{
    m_total = total;
}

void ConsoleSink::setProgress(int) {}

void ConsoleSink::waitForAcknowledge()
{
    m_state = ProgressState::Closed;
}

} // namespace fm
