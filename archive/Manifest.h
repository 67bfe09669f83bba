#pragma once

#include "archive/SessionCheck.h"

#include <QByteArray>
#include <QMap>
#include <QString>

struct Iso_Image;

namespace fm {

// The file each session gets with [Burner] Manifest=1. Internal to the
// recorder.
inline constexpr char kManifestName[] = "SHA256SUMS";

// Replaces SHA256SUMS in the root by one covering every file of the tree as
// it will be recorded (carried over and new). A size-only pass writes zero
// hashes: same size, nothing read.
bool addManifest(Iso_Image *image, const MediumReader &read, bool hash, QByteArray *text,
                 QMap<QString, QByteArray> *shas, QString *error);

} // namespace fm
