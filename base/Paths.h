#pragma once

#include <QString>

namespace fm {

// appDir, dataDir and reportDir always end in one "/" (Qt maps it to "\" on Windows).
QString appDir();
QString dataDir();
QString reportDir();

// The folder of the program file when the program may write there (portable copy,
// build tree); otherwise a per-user data folder. Called once before any window exists.
void initAppDirFromProgram();

// The choice initAppDirFromProgram() makes for a program in programDir. An
// installed copy (bin/ beside share/applications/ holding the desktop entry)
// always takes the per-user folder, also for root, who may write in /usr/bin.
QString appDirFor(const QString &programDir);

// The per-user folder: "fmreader" in the XDG data location ($XDG_DATA_HOME,
// else ~/.local/share), the same for the window and the command line whatever
// their application names. Created when missing.
QString perUserAppDir();

// Sets appDir explicitly (command line --dir, tests). The folder need not exist yet.
void setAppDir(const QString &dir);

// Joins a folder that ends in a separator and a name, the way the program builds
// every file path ("SYSTEM.CFG", "DEBUG.LOG", ...).
QString pathIn(const QString &dir, const QString &name);

} // namespace fm
