#pragma once

namespace fm {

// The windows name the faces of the system they were drawn for (MS Sans
// Serif, Times New Roman, Courier New, System). Where a face is missing, Qt
// would take whatever fontconfig offers first; map each to a face of the same
// widths that the Linux packages the program depends on provide, so captions
// keep the room they were given.
void installFontSubstitutes();

} // namespace fm
