#pragma once

#include <QString>

namespace fm {

// AppDir, DataDir and ReportDir always end in one "/" (Qt maps it to "\" on Windows).
QString AppDir();
QString DataDir();
QString ReportDir();

// The folder of the program file when the program may write there (portable copy,
// build tree); otherwise a per-user data folder. Called once before any window exists.
void initAppDirFromProgram();

// Sets AppDir explicitly (command line --dir, tests). The folder need not exist yet.
void setAppDir(const QString &dir);

// Joins a folder that ends in a separator and a name, the way the program builds
// every file path ("SYSTEM.CFG", "DEBUG.LOG", ...).
QString pathIn(const QString &dir, const QString &name);

} // namespace fm
