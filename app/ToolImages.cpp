/*
 * Draws the program's icons and about picture with QPainter, in fixed design units that a scale on
 * the painter turns into pixels, so each size is rendered afresh. The small icons pass through one
 * helper that takes a drawing function; the register is built from part painters shared by the
 * application icon and the about picture. These leave their pen and brush set, so the order of
 * calls matters. The .ico writer encodes the same rendered icon as little-endian bytes.
 */
#include "app/ToolImages.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace fm {

namespace {
QPixmap canvas(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

QIcon iconFrom(void (*draw)(QPainter &, qreal))
{
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm = canvas(size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawings use a 32 x 32 grid: at size 48 the factor is 1.5, so x = 20 lands on pixel
        // 30.
        p.scale(size / 32.0, size / 32.0);
        draw(p, 32);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void drawPlug(QPainter &p, qreal)
{
    // A D-sub connector seen from the front, with its cable.
    QPainterPath shell;
    shell.moveTo(3, 9);
    shell.lineTo(29, 9);
    shell.lineTo(25, 21);
    shell.lineTo(7, 21);
    shell.closeSubpath();
    QLinearGradient g(0, 9, 0, 21);
    g.setColorAt(0, QColor(190, 200, 215));
    g.setColorAt(1, QColor(110, 125, 145));
    p.setPen(QPen(QColor(50, 60, 80), 1.4));
    p.setBrush(g);
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    // Five pins at x 8.5 to 23.5, then four at 10.4 to 21.65, about half a step further in, which
    // gives the staggered rows.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(8.5 + i * 3.75, 13), 1.2, 1.2);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(10.4 + i * 3.75, 17.2), 1.2, 1.2);
    p.setPen(QPen(QColor(30, 90, 170), 2.5, Qt::SolidLine, Qt::RoundCap));
    // drawPath() fills an open path as if it were closed, so without this the cable's curve would
    // become a dark patch.
    p.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(16, 21);
    cable.cubicTo(16, 27, 24, 25, 28, 30);
    p.drawPath(cable);
}

void drawTest(QPainter &p, qreal)
{
    // A small cash register and a green tick.
    p.setPen(QPen(QColor(60, 60, 70), 1.2));
    p.setBrush(QColor(225, 225, 215));
    p.drawRoundedRect(QRectF(3, 14, 20, 14), 2, 2);
    p.setBrush(QColor(40, 70, 60));
    p.drawRect(QRectF(6, 7, 14, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 230, 140));
    p.drawRect(QRectF(7.5, 8.5, 11, 3));
    p.setBrush(QColor(90, 90, 100));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(QRectF(6 + c * 4, 17 + r * 4, 2.5, 2.5));
    p.setPen(QPen(QColor(20, 150, 40), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(18, 20);
    tick.lineTo(22.5, 25);
    tick.lineTo(30, 12);
    p.drawPath(tick);
}

void drawExit(QPainter &p, qreal)
{
    // A door frame, the door swung open, and an arrow leaving.
    p.setPen(QPen(QColor(90, 60, 30), 1.4));
    p.setBrush(QColor(240, 235, 220));
    p.drawRect(QRectF(4, 4, 15, 25));
    QPainterPath door;
    door.moveTo(4, 4);
    door.lineTo(13, 7);
    door.lineTo(13, 31);
    door.lineTo(4, 29);
    door.closeSubpath();
    p.setBrush(QColor(170, 110, 50));
    p.drawPath(door);
    p.setBrush(QColor(240, 200, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(11, 18), 1.1, 1.1);
    p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(17, 17), QPointF(29, 17));
    p.drawLine(QPointF(24, 12), QPointF(29, 17));
    p.drawLine(QPointF(24, 22), QPointF(29, 17));
}
// The register's parts, shared by the program icon and the about picture.
void drawPaperStrip(QPainter &p, const QRectF &strip, int lines, const QPointF &firstLine,
                    qreal lineStep, qreal lineLength, qreal shortening)
{
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(QColor(250, 250, 245));
    p.drawRect(strip);
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    // The right end steps back over three lines, then starts again: with length 16 and shortening
    // 3 the lines are 16, 13, 10, 16, 13, 10 long.
    for (int i = 0; i < lines; ++i) {
        const qreal y = firstLine.y() + i * lineStep;
        p.drawLine(QPointF(firstLine.x(), y),
                   QPointF(firstLine.x() + lineLength - (i % 3) * shortening, y));
    }
}

// The frame takes the current pen; the screen has none.
void drawDisplay(QPainter &p, const QRectF &frame, qreal radius, const QRectF &screen)
{
    p.setBrush(QColor(35, 60, 55));
    p.drawRoundedRect(frame, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 235, 150));
    p.drawRect(screen);
}

void drawBody(QPainter &p, const QPen &outline, const QRectF &body, qreal radius)
{
    p.setPen(outline);
    p.setBrush(QColor(230, 230, 220));
    p.drawRoundedRect(body, radius, radius);
}

// Three rows of five keys.
void drawKeypad(QPainter &p, const QPointF &firstKey, const QSizeF &step, const QSizeF &key,
                qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 95, 105));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            p.drawRoundedRect(QRectF(firstKey.x() + c * step.width(),
                                     firstKey.y() + r * step.height(), key.width(), key.height()),
                              radius, radius);
}

void drawApplication(QPainter &p)
{
    // On a 64 x 64 canvas; dist/fmreader.svg draws the same for the desktop.
    const QPen outline(QColor(40, 40, 50), 1.5);
    // Strip first: it reaches down to y 31, and the body, painted later from y 28, hides its lower
    // end.
    drawPaperStrip(p, QRectF(40, 5, 12, 26), 3, QPointF(43, 10), 5, 6, 2);
    // The strip left its thin grey pen set, and the display's frame takes whatever pen is current.
    p.setPen(outline);
    drawDisplay(p, QRectF(12, 14, 28, 14), 2, QRectF(15, 17, 22, 8));
    drawBody(p, outline, QRectF(4, 28, 56, 31), 4);
    drawKeypad(p, QPointF(9.5, 33), QSizeF(9.5, 8), QSizeF(6.5, 5.5), 1);
}
} // namespace

QImage applicationIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    drawApplication(p);
    return image;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
    return icon;
}

namespace {
void putU16(QByteArray &out, quint16 v)
{
    // Low byte first, whatever the host's byte order: 0x0102 gives 02 01.
    out.append(char(v & 0xff)).append(char(v >> 8));
}
void putU32(QByteArray &out, quint32 v)
{
    putU16(out, quint16(v & 0xffff));
    putU16(out, quint16(v >> 16));
}

// One icon image as Windows reads it from a .ico: a BITMAPINFOHEADER of
// double height, the colour rows bottom-up as BGRA, then the 1-bit mask
// (set where the picture is fully transparent), rows padded to 32 bits.
QByteArray iconBitmap(const QImage &picture)
{
    // The icon is drawn premultiplied; the file needs plain colour values beside the alpha, and
    // the QRgb reads below need 32-bit pixels.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    // One bit per pixel, rounded up to whole 32-bit words: width 48 gives (79 / 32) * 4 = 8 bytes,
    // two of them padding.
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    putU32(out, 40);
    putU32(out, quint32(w));
    putU32(out, quint32(2 * h));
    putU16(out, 1);  // planes
    putU16(out, 32); // bits per pixel
    putU32(out, 0);  // no compression
    // Colour rows plus mask: for 16 x 16 that is 1024 + 64 = 1088 bytes, the 40-byte header not
    // counted.
    putU32(out, quint32(w * h * 4 + maskStride * h));
    for (int i = 0; i < 4; ++i)
        putU32(out, 0); // resolution and palette: unused
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(row[x]))).append(char(qGreen(row[x])));
            out.append(char(qRed(row[x]))).append(char(qAlpha(row[x])));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Partly transparent
        // pixels stay clear, as their alpha already says how they blend.
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
        out.append(mask);
    }
    return out;
}
} // namespace

// Encodes the images first, since the directory ahead of them must give each one's length and
// position.
QByteArray applicationIconFile()
{
    const QList<int> sizes{16, 24, 32, 48, 64, 256};
    QList<QByteArray> images;
    for (int size : sizes) {
        const QImage image = applicationIconImage(size);
        if (size < 256) {
            images.append(iconBitmap(image));
            continue;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        images.append(png);
    }
    // The directory: a header, one 16-byte entry per image, then the images.
    QByteArray out;
    putU16(out, 0);
    putU16(out, 1); // an icon, not a cursor
    putU16(out, quint16(sizes.size()));
    // The first image follows the directory: 6 + 16 * 6 = 102. The 16 px image takes 40 + 1088 =
    // 1128 bytes, so the second starts at 1230.
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const char side = char(sizes[i] == 256 ? 0 : sizes[i]); // 0 means 256
        out.append(side).append(side).append('\0').append('\0');
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, quint32(images[i].size()));
        putU32(out, offset);
        offset += quint32(images[i].size());
    }
    // Same order as the entries, or their offsets would point at the wrong image.
    for (const QByteArray &image : images)
        out.append(image);
    return out;
}

QIcon commSettingsIcon()
{
    return iconFrom(drawPlug);
}
QIcon connectionTestIcon()
{
    return iconFrom(drawTest);
}
QIcon exitIcon()
{
    return iconFrom(drawExit);
}

QPixmap aboutPicture(const QSize &size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The sky is filled before the scale below, so it is measured in the pixmap's own pixels and
    // overwrites all of its undefined initial content.
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(30, 70, 120));
    sky.setColorAt(1, QColor(150, 190, 220));
    p.fillRect(pm.rect(), sky);
    // Width and height scale separately, so a size that is not 4:3 stretches the picture.
    p.scale(size.width() / 240.0, size.height() / 180.0);

    // A register on a counter, a paper strip coming out of it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 60, 45));
    p.drawRect(QRectF(0, 140, 240, 40));
    drawBody(p, QPen(QColor(40, 40, 50), 2), QRectF(50, 80, 140, 62), 8);
    // Takes the outline pen that drawBody() left set, so the body has to come first.
    drawDisplay(p, QRectF(70, 48, 70, 30), 4, QRectF(76, 54, 58, 18));
    drawKeypad(p, QPointF(64, 92), QSizeF(16, 15), QSizeF(11, 10), 2);
    // Last, unlike in the icon: the strip ends at y 82 and lies over the body's top edge at y 80.
    drawPaperStrip(p, QRectF(156, 30, 24, 52), 6, QPointF(160, 38), 7, 16, 3);
    return pm;
}

} // namespace fm
