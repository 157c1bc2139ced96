/*
 * Reads the pointer cipher key and IV as hex text, from an installed Source or else the
 * environment, and hands out copies of the bytes. One process-wide Store is shared under its
 * mutex: the first Copy fills it, later calls reuse the outcome, good or bad, and Reset makes the
 * next Copy load afresh. Key and IV stand or fall together, so if either fails, both are wiped and
 * Copy returns false.
 */
#include "input/PointerCipherSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Store {
    std::mutex mu;
    PointerCipherSettings::Source source;
    bool loaded = false;
    bool valid = false;
    bool reported = false;
    uint8_t key[PointerCipherSettings::kKeySize] = {};
    uint8_t iv[PointerCipherSettings::kIvSize] = {};
};

Store& store() {
    static Store s;
    return s;
}

std::optional<std::string> fromEnvironment(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// Overwrites secret bytes in a way the compiler may not drop.
void wipe(void* p, size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n-- > 0) *b++ = 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "missing", "malformed" or null when the setting is good.
const char* loadOne(Store& s, const char* name, uint8_t* out, unsigned int size) {
    // A Source, once set, is the only place asked, even if it yields nothing. It runs with the
    // mutex held, so it must not call Copy or Reset.
    std::optional<std::string> text = s.source ? s.source(name) : fromEnvironment(name);
    if (!text) return "missing";
    bool ok = PointerCipherSettings::ParseHex(*text, out, size);
    wipe(text->data(), text->size());
    return ok ? nullptr : "malformed";
}

}  // namespace

// Needs exactly two digits per byte; "3f" gives 3 << 4 | 15 = 63. A wrong length leaves out
// untouched, while a bad digit zeroes all of it, including bytes already written.
bool PointerCipherSettings::ParseHex(const std::string& text, uint8_t* out, unsigned int size) {
    if (text.size() != 2u * size) return false;
    for (unsigned int i = 0; i < size; ++i) {
        int hi = hexValue(text[2 * i]);
        int lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            wipe(out, size);
            return false;
        }
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool PointerCipherSettings::Copy(uint8_t key[kKeySize], uint8_t iv[kIvSize]) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.mu);
    if (!s.loaded) {
        // Set before the attempt, so a failed load is neither retried nor reported again until
        // Reset.
        s.loaded = true;
        const char* keyProblem = loadOne(s, kKeyName, s.key, kKeySize);
        const char* ivProblem = loadOne(s, kIvName, s.iv, kIvSize);
        s.valid = keyProblem == nullptr && ivProblem == nullptr;
        if (!s.valid) {
            wipe(s.key, sizeof s.key);
            wipe(s.iv, sizeof s.iv);
        }
        if (!s.valid && !s.reported) {
            s.reported = true;
            std::string why;
            if (keyProblem != nullptr) why += std::string(kKeyName) + " is " + keyProblem;
            if (ivProblem != nullptr) {
                if (!why.empty()) why += ", ";
                why += std::string(kIvName) + " is " + ivProblem;
            }
            std::printf("Encrypted pointer events are not sent: %s (32 hex digits expected)\n", why.c_str());
            std::fflush(stdout);
        }
    }
    // On failure the caller's buffers stay as they were.
    if (!s.valid) return false;
    std::memcpy(key, s.key, kKeySize);
    std::memcpy(iv, s.iv, kIvSize);
    return true;
}

// Passing an empty Source brings back the environment lookup.
void PointerCipherSettings::Reset(Source source) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.mu);
    s.source = std::move(source);
    s.loaded = false;
    s.valid = false;
    s.reported = false;
    wipe(s.key, sizeof s.key);
    wipe(s.iv, sizeof s.iv);
}
