#pragma once

// The first steps of every test recording: a fresh image with the given
// files in the root folder.

#include "archive/DiscRecorder.h"

#include <QString>
#include <QStringList>

namespace fm {

// Empty when the image is ready to write; otherwise why it is not.
inline QString prepareRecording(DiscRecorder &b, const QStringList &files)
{
    b.clearImage();
    for (const QString &f : files)
        b.insertFile(QStringLiteral("\\"), f, false);
    return b.prepareImage() ? QString() : QStringLiteral("prepare: ") + b.lastError();
}

} // namespace fm
