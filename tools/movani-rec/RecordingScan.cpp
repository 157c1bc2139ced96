/*
 * Splits a recording into its records without decoding them. Each turn of the loop reads a
 * fixed-size header, unpacks its big-endian fields, then reads through the payload to prove that
 * its bytes are present. A record joins the list only when both parts are complete. The first read
 * error, wrong type byte or early end stops the walk and leaves a description in the scan, next to
 * the records already found.
 */
#include "movani-rec/RecordingScan.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace rec {

namespace {
// The most significant byte comes first: bytes 0x03 0x20 give 800.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
// Text beyond 255 characters is cut off, not overrun. The arguments must match the format's types,
// as with printf.
std::string Format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}
}  // namespace

// Reading begins at the file's current position while offsets count from 0, so pass a file
// positioned at its start. It is left wherever the walk stopped, and callers must rewind before
// reading it again.
Scan ScanRecording(FILE* f) {
    Scan scan;
    uint64_t offset = 0;
    for (size_t index = 0;; ++index) {
        uint8_t h[kRecordHeaderSize];
        size_t got = std::fread(h, 1, sizeof h, f);
        // Tested before the byte count, because a failed read can also return 0 bytes and would
        // pass for a clean end.
        if (std::ferror(f)) {
            scan.damaged = true;
            scan.problem = Format("cannot read record %zu at offset %" PRIu64 ": %s", index, offset,
                                  std::strerror(errno));
            break;
        }
        if (got == 0) break;
        // Tested before the header length, so a short tail of foreign bytes is reported by its
        // first byte and not as a cut header.
        if (h[0] != 0) {
            scan.damaged = true;
            scan.problem = Format("record %zu at offset %" PRIu64 " starts with byte %u, not a framebuffer update (0)",
                                  index, offset, h[0]);
            break;
        }
        if (got < sizeof h) {
            scan.damaged = true;
            scan.problem = Format("the file ends %zu bytes into the %zu-byte header of record %zu at offset %" PRIu64,
                                  got, kRecordHeaderSize, index, offset);
            offset += got;
            break;
        }
        Record r;
        r.index = index;
        r.offset = offset;
        r.rectangles = Be16(h + 2);
        // The cast brings back the sign: 0xFCE0 becomes -800. Users of the sizes take the absolute
        // value.
        r.x = static_cast<int16_t>(Be16(h + 4));
        r.y = static_cast<int16_t>(Be16(h + 6));
        r.width = static_cast<int16_t>(Be16(h + 8));
        r.height = static_cast<int16_t>(Be16(h + 10));
        r.encoding = static_cast<int32_t>(Be32(h + 12));
        r.cursorMode = Be32(h + 16);
        r.payloadLength = static_cast<int32_t>(Be32(h + 20));
        offset += sizeof h;
        // A zero or negative length means that no payload follows, and the next header starts at
        // once.
        if (r.payloadLength > 0) {
            uint64_t want = static_cast<uint64_t>(r.payloadLength);
            uint64_t have = 0;
            uint8_t buf[65536];
            // Reads in pieces of at most 64 KiB: 150000 bytes take reads of 65536, 65536 and
            // 18928. Reading shows that the bytes exist, where a seek could move past the end
            // without failing.
            while (have < want) {
                size_t n = std::fread(buf, 1, static_cast<size_t>(std::min<uint64_t>(sizeof buf, want - have)), f);
                if (n == 0) break;
                have += n;
            }
            if (std::ferror(f)) {
                scan.damaged = true;
                scan.problem = Format("cannot read record %zu at offset %" PRIu64 ": %s", index, r.offset,
                                      std::strerror(errno));
                break;
            }
            offset += have;
            if (have < want) {
                scan.damaged = true;
                scan.problem = Format("the file ends inside the payload of record %zu at offset %" PRIu64
                                      ": %" PRIu64 " of %" PRIu64 " bytes present",
                                      index, r.offset, have, want);
                break;
            }
        }
        scan.records.push_back(r);
    }
    scan.fileSize = offset;
    return scan;
}

}  // namespace rec
