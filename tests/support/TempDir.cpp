/*
 * Creates uniquely named directories under the system's temporary one and moves whole files
 * between disk and byte vectors. A name joins a clock reading with a serial shared by the whole
 * process. The file helpers do not report a failed open: reading gives no bytes and writing does
 * nothing.
 */
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <cstdio>

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The serial moves on with each attempt, so two objects with the same stamp still get
        // different names.
        std::filesystem::path p =
            base / ("movani-test-" + std::to_string(stamp) + "-" + std::to_string(serial.fetch_add(1)));
        std::error_code ec;
        // Also false when the directory already exists, so one made by someone else is not adopted
        // and later removed.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        // The error code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // `c` is an int so that the byte 0xFF stays distinct from EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return out;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        // An empty vector's data() may be null, which fwrite must not get.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
