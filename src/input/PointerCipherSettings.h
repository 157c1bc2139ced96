// The key and initialisation vector of the pointer-event cipher. They must be
// the controller's, so they are settings, never built in: read once, on first
// use, from MOVANI_POINTER_KEY and MOVANI_POINTER_IV (32 hex digits each).
// The values are only ever copied into a caller's buffer, never printed.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class PointerCipherSettings {
public:
    static constexpr unsigned int kKeySize = 16;
    static constexpr unsigned int kIvSize = 16;
    static constexpr const char* kKeyName = "MOVANI_POINTER_KEY";
    static constexpr const char* kIvName = "MOVANI_POINTER_IV";

    // Where a named setting comes from; nullopt when it is not set.
    using Source = std::function<std::optional<std::string>(const char* name)>;

    // Copies the key and vector (loading them on the first call). False when
    // either setting is missing or malformed; the first such failure of the
    // process prints one line naming the faulty setting(s).
    static bool Copy(uint8_t key[kKeySize], uint8_t iv[kIvSize]);

    // Tests: replace the source (null = the environment) and forget what was
    // loaded and reported, as if the process started again.
    static void Reset(Source source = nullptr);

    // Parses exactly 2 * `size` hex digits into `out`; false otherwise.
    static bool ParseHex(const std::string& text, uint8_t* out, unsigned int size);
};
