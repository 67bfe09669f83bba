#pragma once

namespace fm {

// Where the report's lines go on printed pages, all measures in printer dots:
// N columns a page, each W = PW div N + 30 wide, starting at Left = 30, Top = 30.
// For each line of height h: if h + Top + 60 < PH it fits and Top grows by
// h + 5; otherwise a new column begins (Left + W < PW) or a new page. The
// position moves before the line is drawn, so the job's first line lands at
// Top = 35 + h and the first line of every later column or page at Top = 30.
class PrintLayout
{
public:
    struct Place
    {
        int page;   // 0-based
        int column; // 0-based on its page
        int left;
        int top;
        bool newPage; // this line starts a page after the first
    };

    // columns must be 1 or more.
    PrintLayout(int pageWidth, int pageHeight, int columns);

    int columnWidth() const { return m_width; }
    // Advances the position for a line of height h and returns where it is drawn.
    Place next(int h);

private:
    int m_pw;
    int m_ph;
    int m_width;
    int m_left = 30;
    int m_top = 30;
    int m_page = 0;
    int m_column = 0;
};

} // namespace fm
