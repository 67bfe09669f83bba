/*
 * Steps a print position down a column, then across to the next column, then to a new page.
 */
#include "reports/PrintLayout.h"

namespace fm {

PrintLayout::PrintLayout(int pageWidth, int pageHeight, int columns)
    : m_pw(pageWidth), m_ph(pageHeight), m_width(pageWidth / columns + 30)
{
}

PrintLayout::Place PrintLayout::next(int h)
{
    bool newPage = false;
    // With m_ph 1000 and m_top 900, height 39 still fits (999); 40 does not.
    if (h + m_top + 60 < m_ph) {
        m_top += h + 5;
    } else if (m_left + m_width < m_pw) {
        m_left += m_width;
        m_top = 30;
        ++m_column;
    } else {
        m_left = 30;
        m_top = 30;
        m_column = 0;
        ++m_page;
        newPage = true;
    }
    return {m_page, m_column, m_left, m_top, newPage};
}

} // namespace fm
