#pragma once

#include <QLatin1String>

#include <utility>

namespace fm {

// Makes a part of a window under the object name language files address it
// by, with the constructor arguments that follow the name:
//
//     splitter = makeNamed<QSplitter>("spl1", Qt::Horizontal, this);
template <class T, class... Args> T *makeNamed(const char *objectName, Args &&...args)
{
    auto *part = new T(std::forward<Args>(args)...);
    part->setObjectName(QLatin1String(objectName));
    return part;
}

} // namespace fm
