/*
 * Tells whether a stream is attached to a character device; null counts as no.
 */
#include "platform/Terminal.h"

#include <io.h>

namespace platform {
bool IsTerminal(FILE* stream) { return stream != nullptr && _isatty(_fileno(stream)) != 0; }
}  // namespace platform
