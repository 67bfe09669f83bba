#pragma once

// The first steps of every test recording: a fresh image with the given
// files in the root folder.

#include "archive/CDBurner.h"

#include <QString>
#include <QStringList>

namespace fm {

// Empty when the image is ready to write; otherwise why it is not.
inline QString prepareRecording(TCDBurner &b, const QStringList &files)
{
    b.ClearImage(600000, 20000);
    for (const QString &f : files)
        b.InsertFile(QStringLiteral("\\"), f, false);
    return b.PrepareImage() ? QString() : QStringLiteral("prepare: ") + b.LastError();
}

} // namespace fm
