#include "base/CrashExit.h"

namespace fm {

// The signal that ends a crashed program is its status (128 + the signal in
// a shell): nothing to add.
void installCrashExit(const char *) {}

} // namespace fm
