/*
 * Holds one process-wide substitute pointer, atomic so that it can be swapped while other threads
 * look it up.
 */
#include "platform/ConsoleLeds.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<ConsoleLeds*> g_substitute{nullptr};
}

ConsoleLeds& ActiveConsoleLeds() {
    ConsoleLeds* s = g_substitute.load();
    return s != nullptr ? *s : SystemConsoleLeds();
}

ConsoleLeds* SetConsoleLeds(ConsoleLeds* leds) { return g_substitute.exchange(leds); }

}  // namespace platform
