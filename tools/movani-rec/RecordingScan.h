// Walks a recording file record by record without decoding it, and says
// where and how a damaged or truncated file ends.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rec {

// One recorded framebuffer update: the 24-byte header as received.
struct Record {
    size_t index = 0;
    uint64_t offset = 0;
    uint16_t rectangles = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int32_t encoding = 0;
    uint32_t cursorMode = 0;
    int32_t payloadLength = 0;
};

inline constexpr size_t kRecordHeaderSize = 24;

struct Scan {
    std::vector<Record> records;  // the complete ones
    uint64_t fileSize = 0;
    bool damaged = false;
    std::string problem;          // empty for a file that ends after a complete record
};

Scan ScanRecording(FILE* f);

}  // namespace rec
