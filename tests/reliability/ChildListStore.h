#pragma once

// The start of the test children that work on a program folder through the
// program's own data module.

#include "base/Messages.h"
#include "base/Paths.h"
#include "store/ReportListStore.h"

#include <QObject>
#include <QString>

namespace childprogram {

// Points the program at appDir and creates the data module there (the
// folders, the list loaded); false when it cannot. Every list problem goes
// to fm::Messages, as in the program.
inline bool openListStore(const char *appDir, fm::ReportListStore &listStore)
{
    fm::setAppDir(QString::fromLocal8Bit(appDir));
    QObject::connect(&listStore, &fm::ReportListStore::listError, &listStore, &fm::Messages::error);
    return listStore.openList();
}

} // namespace childprogram
