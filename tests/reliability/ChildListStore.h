#pragma once

// The start of the test children that work on a program folder through the
// program's own data module.

#include "base/Paths.h"
#include "store/ReportListStore.h"

#include <QString>

#include <cstdio>
#include <exception>

namespace childprogram {

// Points the program at appDir and creates the data module there (the
// folders, the list loaded); false, with the reason on stderr, when it cannot.
inline bool openListStore(const char *appDir, fm::ReportListStore &listStore)
{
    fm::setAppDir(QString::fromLocal8Bit(appDir));
    try {
        listStore.openList();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

} // namespace childprogram
