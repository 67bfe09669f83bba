/*
 * Measures texts in a widget's current font and fits buttons, labels or fonts to the result. All
 * the fitting rests on textWidth(), so call these again after a text or font change.
 */
#include "widgets/FitText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace fm {

int textWidth(const QWidget *w, const QString &text)
{
    QString plain = text;
    // A doubled mark stands for a real ampersand, so it is parked as \x01 while the single ones
    // go: "Save && &Close" is measured as "Save & Close".
    plain.replace(QLatin1String("&&"), QLatin1String("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return w->fontMetrics().size(0, plain).width();
}

int neededWidth(const QAbstractButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(b))
        element = QStyle::SE_RadioButtonContents;
    const QRect contents = b->style()->subElementRect(element, &opt, b);
    int need = textWidth(b, b->text());
    if (element == QStyle::SE_PushButtonContents && !b->icon().isNull())
        need += b->iconSize().width() + 4;
    // What the style keeps for frame or indicator is added to the need: width 100, contents 80 and
    // need 95 give 115.
    return b->width() - contents.width() + need;
}

void widenToText(QAbstractButton *b)
{
    const int need = neededWidth(b);
    if (need > b->width())
        b->resize(need, b->height());
}

int placeLabelBefore(QLabel *label, int right, int minLeft)
{
    const int width = textWidth(label, label->text());
    const int left = qMax(minLeft, right - width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(left, label->y(), right - left, label->sizeHint().height());
    // With right 200, minLeft 50 and a text 180 wide, the label gets 150 and 30 is returned.
    return qMax(0, width - (right - left));
}

bool stepFontDown(QWidget *w, const QString &text, int width, int minPixels)
{
    QFont f = w->font();
    // QFont::pixelSize() is -1 for a font set in points; QFontInfo gives the real size.
    int px = QFontInfo(f).pixelSize();
    while (textWidth(w, text) > width && px > minPixels) {
        f.setPixelSize(--px);
        w->setFont(f);
    }
    return textWidth(w, text) <= width;
}

} // namespace fm
