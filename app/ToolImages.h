#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace fm {

// The program's own pictures, drawn rather than shipped as files.
QIcon commSettingsIcon();   // a serial plug
QIcon connectionTestIcon(); // a register with a check mark
QIcon exitIcon();           // an open door with an arrow
QPixmap aboutPicture(const QSize &size);

// The program's icon: a register and its paper strip, for the window and, as
// files, for the desktop (the hicolor icons an installation puts in place).
QIcon applicationIcon();
QImage applicationIconImage(int size);
// The same icon as a Windows .ico file (the resource the Windows programs carry):
// 32-bit images with alpha, 256 px as PNG, the smaller ones as bitmaps.
QByteArray applicationIconFile();

} // namespace fm
