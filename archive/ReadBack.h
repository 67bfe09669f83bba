#pragma once

#include "archive/SessionCheck.h"

#include <QString>

struct Iso_Image;

namespace burn {
struct burn_drive;
} // namespace burn

namespace fm {

// Reading a written medium: its last session as the next recording imports
// it, and its bytes. Internal to the recorder.

// Reads the medium in the drive directly, in the pieces asked for.
MediumReader mediumReader(burn::burn_drive *drive);
// Drops the drive's imported image (and the cache of its data source).
void dropImport(burn::burn_drive *drive);
// Imports the last session the way prepareImage carries it over; null with
// error set when it cannot be read.
Iso_Image *importLastSession(burn::burn_drive *drive, QString *error);

} // namespace fm
