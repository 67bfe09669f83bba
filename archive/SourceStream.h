#pragma once

#include <QString>

struct iso_stream;

namespace fm {

// The content of a file on disk as a libisofs stream, read through QFile: the
// library's own local file system takes byte-string paths, which on Windows
// go through the ANSI code page and lose every name it cannot hold (Greek on
// a Western Windows). The size is taken now, as the library does for its own
// files; the stream reads the file when the image is written. Null when the
// file cannot be examined. Internal to the recorder.
iso_stream *newSourceStream(const QString &path);

} // namespace fm
