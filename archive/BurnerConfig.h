#pragma once

#include <QString>
#include <QStringList>

namespace fm {

// The recorder's part of SYSTEM.CFG:
//
//   [Burner]
//   ScanDrives=1                       ; 0 skips the search for optical drives
//   Verify=1                           ; 0: no read-back after a recording
//   Manifest=0                         ; 1: each session also holds SHA256SUMS
//   Drive1=stdio:/home/me/archive.iso  ; file-backed drives, in file order
//   Drive2=archive/second.iso          ; "stdio:" may be left out; relative to appDir
//
// A file-backed drive records into an ISO image file, one session per
// recording, just as onto a multi-session CD.
struct BurnerConfig
{
    bool scanDrives = true;
    bool verify = true;
    bool manifest = false;
    QStringList fileDrives; // libburn addresses, each "stdio:" + an absolute path
};

BurnerConfig burnerConfig();

// The libburn address of a file-backed drive given as a path or "stdio:" path;
// a relative path is taken inside appDir. Empty for an empty value.
QString fileDriveAddress(const QString &value);

} // namespace fm
