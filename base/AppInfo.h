#pragma once

#include <QString>

namespace fm {

// The program's identity, shared by the window, the command line and the
// files an installation puts in place (desktop entry, metainfo, icons).
QString programVersion(); // the project's version, e.g. "0.1"
QString applicationId();  // reverse-DNS id: desktop entry and metainfo names

// Name of the per-user data folder (under the XDG data location): one for
// every front end, so a report the command line saves shows in the window.
QString perUserFolderName();

} // namespace fm
