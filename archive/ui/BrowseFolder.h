#pragma once

#include <QString>

class QWidget;

namespace fm {

// The folder browser of "Open folder". folder is the folder to preselect (it is
// emptied first when it names no existing folder) and, on success, the chosen
// one. root names the folder the browser starts in when no folder is
// preselected; anything that is not an existing folder (such as a list of
// drive roots) is ignored. Returns false when the operator cancels.
bool browseFolder(const QString &title, const QString &root, QString &folder,
                  QWidget *owner = nullptr);

} // namespace fm
