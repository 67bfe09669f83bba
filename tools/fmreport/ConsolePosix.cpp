#include "tools/fmreport/Console.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace fm {

bool isConsole(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

bool consoleTakesEscapes(std::FILE *stream)
{
    // A terminal that says it is dumb (an editor's shell buffer) shows escapes as text.
    const char *term = std::getenv("TERM");
    return isConsole(stream) && !(term && std::strcmp(term, "dumb") == 0);
}

} // namespace fm
