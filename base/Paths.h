#pragma once

#include <QString>

namespace fm {

// Where the program keeps its files. A copy run from a folder it may write
// (a portable folder, a build tree) and --dir keep them all in that one
// folder; an installed copy spreads them over the per-user XDG folders, one
// set for the window and the command line.
//
// Every folder ends in one "/" (Qt maps it to "\" on Windows).
QString appDir();    // the program folder: data/, Report/, relative [Burner] image files
QString dataDir();   // appDir() + "data/": the report list
QString reportDir(); // appDir() + "Report/"
QString configDir(); // SYSTEM.CFG and the language files
QString stateDir();  // the link trace DEBUG.LOG

struct ProgramFolders
{
    QString config;
    QString data; // becomes appDir()
    QString state;
};

// The folders for a program file in programDir: that folder for all three
// when the program may write there; otherwise, and always for an installed
// copy (bin/ beside share/applications/ holding the desktop entry, also for
// root, who may write in /usr/bin), perUserFolders().
ProgramFolders foldersFor(const QString &programDir);

// "fmreader" in $XDG_CONFIG_HOME (~/.config), $XDG_DATA_HOME
// (~/.local/share) and $XDG_STATE_HOME (~/.local/state), the same whatever
// the application name. Nothing is created here: a folder is made when a
// file is first written into it (writeFileAtomically, the report list), so
// a run that only looks (fmreport ports, --help) leaves nothing behind.
ProgramFolders perUserFolders();

// Sets the folders from the program file's place, once before any window
// exists. Settings an older version kept in the data folder are moved into
// the config folder first; the returned note says what moved (empty when
// nothing did), for the program to show.
QString initAppDirFromProgram();

// Moves SYSTEM.CFG and the language files (*.lng, any letter case) from
// fromDataDir into *toConfigDir when that has no SYSTEM.CFG yet. Returns
// what it did, or why a file stays where it was; empty when there was
// nothing to move. A file that cannot be moved stays and is still used:
// *toConfigDir becomes fromDataDir for this run.
QString moveOldSettings(const QString &fromDataDir, QString *toConfigDir);

// Sets all the folders to one (command line --dir, tests). It need not exist yet.
void setAppDir(const QString &dir);
void setFolders(const ProgramFolders &folders);

// Why a program folder cannot hold the report list's paths: the list
// separates its values with TABs and its lines with CR LF, so a path holding
// one of those would be stored as a path that names no file. Empty when it can.
QString programFolderProblem(const QString &dir);

// Joins a folder that ends in a separator and a name, the way the program builds
// every file path ("SYSTEM.CFG", "DEBUG.LOG", ...).
QString pathIn(const QString &dir, const QString &name);

} // namespace fm
