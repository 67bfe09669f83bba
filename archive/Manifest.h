#pragma once

#include "archive/SessionCheck.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

struct Iso_Image;

namespace fm {

// The file each session gets with [Burner] Manifest=1. Internal to the
// recorder.
inline constexpr char kManifestName[] = "SHA256SUMS";

// Replaces SHA256SUMS in the root by one covering every file of the tree as
// it will be recorded (carried over and new). A carried-over file (one not in
// recordedNow) listed by the SHA256SUMS it replaces keeps that hash, and goes
// into carried for the read-back to check; others are hashed as they are. A
// size-only pass (hash false) writes zero hashes: same size, nothing read.
bool addManifest(Iso_Image *image, const MediumReader &read, bool hash,
                 const QSet<QString> &recordedNow, QByteArray *text,
                 QMap<QString, QByteArray> *shas, QMap<QString, QByteArray> *carried,
                 QString *error);

} // namespace fm
