#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace fm {

// The windows keep their original places and sizes where the texts fit. Other
// fonts and language files bring wider texts; as the original toolkit's
// auto-size would have, these grow a control toward its free side or step its
// font down, never letting a text run under a neighbour.

// Width the text needs in w's font, accelerator marks left out.
int textWidth(const QWidget *w, const QString &text);

// Width a push button, check box or radio button needs to show its whole text.
int neededWidth(const QAbstractButton *b);

// Widens b to show its text, keeping its left edge; never narrows it.
void widenToText(QAbstractButton *b);

// A label that ends just before its field at x = right: it grows leftward
// down to minLeft; returns how far its text still overhangs minLeft (0 when
// it fits).
int placeLabelBefore(QLabel *label, int right, int minLeft);

// Steps w's font down a pixel at a time until text fits width, not below
// minPixels; returns whether it fits.
bool stepFontDown(QWidget *w, const QString &text, int width, int minPixels);

} // namespace fm
