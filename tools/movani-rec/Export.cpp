/*
 * Turns a recording into pictures by replaying it. ScanRecording first walks the whole file, and
 * its records fix the size of the shared frame buffer, the pixel layout and the number of turns in
 * the replay loop. The file is then rewound and handed to the protocol object, whose handler is
 * called once per record and updates the buffer through the desktop's screen. Chosen states of the
 * buffer become RGB images that go to the caller's sink or to numbered PNG files. The first
 * failure ends the export, with the counts so far kept in the result.
 */
#include "movani-rec/Export.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/ErrMsg.h"
#include "decoder/RMDecoder.h"
#include "imageio/Png.h"
#include "movani-rec/RecordingScan.h"
#include "net/NtwStream.h"
#include "protocol/RFBProtocol.h"
#include "screen/RFBScreen.h"
#include "screen/RMDesktop.h"

namespace rec {

namespace {

// Integer division drops the remainder, so 1080 rounded to 16 is 1095 / 16 = 68, times 16 = 1088,
// while an exact multiple stays as it is. `to` must not be 0.
size_t RoundUp(size_t v, size_t to) { return (v + to - 1) / to * to; }

bool KnownEncoding(int32_t e) {
    return e == encoding::kAst2100 || e == encoding::kAspeedJpeg || e == encoding::kHermon ||
           e == encoding::kYarkon || e == encoding::kPilot3;
}

// How the decoder that the first known rectangle chose lays out its rows.
struct Layout {
    int stride;
    int blueOffset;
};

// The stride is the width padded to the decoder's block size: a width of 1000 gives 1000 for
// AST2100 in mode 444 (blocks of 8) and 1008 otherwise (blocks of 16). The width can be negative,
// hence the abs.
Layout LayoutOf(int32_t decoderEncoding, const ScreenInfo_t& info) {
    size_t w = static_cast<size_t>(std::abs(info.width));
    switch (decoderEncoding) {
        case encoding::kAst2100:
            return {static_cast<int>(RoundUp(w, info.mode == 444 ? 8 : 16)), 1};
        case encoding::kAspeedJpeg:
            return {static_cast<int>(RoundUp(w, 16)), 0};
        default:
            return {static_cast<int>(w), 1};
    }
}

}  // namespace

ExportResult ExportRecording(FILE* f, const ExportOptions& options) {
    ExportResult result;
    Scan scan = ScanRecording(f);
    std::rewind(f);
    std::error_code ec;
    if (!options.sink) std::filesystem::create_directories(options.dir, ec);
    if (ec) {
        result.error = "cannot create " + options.dir + ": " + ec.message();
        return result;
    }

    // Starts at 4 so that the buffer holds one pixel even without records. Both sides are rounded
    // up to 16 because decoders write whole blocks: 1920x1080 needs 1920 * 1088 * 4 = 8355840
    // bytes.
    size_t need = 4;
    int32_t decoderEncoding = 0;
    for (const Record& r : scan.records) {
        size_t w = RoundUp(static_cast<size_t>(std::abs(r.width)), 16);
        size_t h = RoundUp(static_cast<size_t>(std::abs(r.height)), 16);
        need = std::max(need, w * h * 4);
        if (decoderEncoding == 0 && KnownEncoding(r.encoding)) decoderEncoding = r.encoding;
    }
    std::vector<uint8_t> frame(need, 0);
    std::vector<uint8_t> cursor(20 + 64 * 64 * 4, 0);

    RFBProtocol protocol;
    protocol.stream = new NtwStream(std::make_unique<TcpSocket>("", 0));
    protocol.sourceMode = 1;
    protocol.replayFile = f;
    {
        RMDesktop desktop(&protocol);
        RFBScreen* screen = desktop.screen.get();
        // The screen gets raw pointers into both vectors, so neither may be resized while the
        // desktop lives.
        screen->ScreenSetFrameBuff(frame.data(), frame.size(), cursor.data(), cursor.size());
        size_t total = scan.records.size();
        for (size_t i = 0; i < total; ++i) {
            try {
                protocol.ProtocolHandler();
            } catch (const ErrMsg& e) {
                result.errorCode = e.code;
                result.error = "record " + std::to_string(i) + ": " + e.reason;
                while (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
                return result;
            }
            ++result.frames;
            ScreenInfo_t info = screen->ScreenGetInfo();
            // Record 0 is written for any `every`; with 3 it is records 0, 3, 6 and so on. `every`
            // must not be 0, and `lastOnly` overrides it.
            bool write = options.lastOnly ? i + 1 == total : i % static_cast<size_t>(options.every) == 0;
            if (write && info.width != 0 && info.height != 0) {
                Layout layout = LayoutOf(decoderEncoding, info);
                imageio::RgbImage image = imageio::FromFrameBuffer(frame.data(), frame.size(), std::abs(info.width),
                                                                   std::abs(info.height), layout.stride,
                                                                   layout.blueOffset);
                char name[32];
                std::snprintf(name, sizeof name, "frame-%06zu.png", i);
                std::string error;
                if (options.sink ? !options.sink(image, i, error)
                                 : !imageio::WritePng((std::filesystem::path(options.dir) / name).string(), image,
                                                      &error)) {
                    result.error = error;
                    return result;
                }
                ++result.written;
            }
            if (options.progress) options.progress(i + 1);
        }
    }
    // The scan lists complete records only, so everything before the damage has been replayed and
    // written by now.
    if (scan.damaged) {
        result.error = scan.problem;
        result.errorCode = errmsg::kFileCorrupt;
        return result;
    }
    result.complete = true;
    result.errorCode = errmsg::kFileClosed;
    return result;
}

}  // namespace rec
