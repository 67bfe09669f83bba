#pragma once

#include <QIcon>
#include <QPixmap>

namespace fm {

// The program's own pictures, drawn rather than shipped as files.
QIcon commSettingsIcon();   // a serial plug
QIcon connectionTestIcon(); // a register with a check mark
QIcon exitIcon();           // an open door with an arrow
QPixmap aboutPicture(const QSize &size);

} // namespace fm
