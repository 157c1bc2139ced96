// What the library itself allocates for a 1920 x 1080 session: each decoder
// while it decodes a full screen of each of its forms, and the desktop with
// the screen's payload buffer and the largest of them. The frame buffer is
// the host's and is not counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "decoder/RMDecoder.h"
#include "encoders/RgbImage.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "encoders/hermon/HermonEncoder.h"
#include "encoders/pilot3/Pilot3Encoder.h"
#include "encoders/yarkon/YarkonEncoder.h"
#include "protocol/RMProtocol.h"
#include "screen/RMDesktop.h"
#include "screen/RFBScreen.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kSessionBudget = 48 * kMiB;
// What the benchmark summary holds the largest session to.
constexpr size_t kSessionGoal = 16 * kMiB;
// The frame as the block decoders lay it out: height rounded up to 16.
constexpr size_t kFrameBytes = size_t{kWidth} * 1088 * 4;

// Columns 0 to 1200 hold flat bands of 40 rows in two colours, the rest changes from pixel to
// pixel, so the encoders meet both easy and busy areas.
RgbImage Picture() {
    RgbImage image(kWidth, kHeight);
    for (size_t y = 0; y < image.height; ++y)
        for (size_t x = 0; x < image.width; ++x)
            image.set(x, y, x > 1200 ? MakeRgb(uint32_t(x), uint32_t(y), uint32_t(x ^ y)) : (y / 40 % 2 ? 0xF0F0F0 : 0x204060));
    return image;
}

// The payload is a function, not stored bytes: it is encoded when a decoder is about to be
// measured, and only one needs to exist at a time.
struct Form {
    std::string name;
    int32_t encoding;
    std::function<std::vector<uint8_t>()> payload;
};

std::vector<Form> Forms() {
    using namespace std::string_literals;
    std::vector<Form> forms;
    forms.push_back({"ast2100_444", encoding::kAst2100, [] {
                         ast2100_encoder::Options o;
                         o.useVq = false;
                         return ast2100_encoder::EncodeFrame(ast2100_encoder::PhotoImage(kWidth, kHeight, 3), o);
                     }});
    forms.push_back({"ast2100_420", encoding::kAst2100, [] {
                         ast2100_encoder::Options o;
                         o.sampling = ast2100_encoder::Sampling::k420;
                         return ast2100_encoder::EncodeFrame(ast2100_encoder::DesktopImage(kWidth, kHeight, 3), o);
                     }});
    forms.push_back({"aspeed_jpeg", encoding::kAspeedJpeg, [] {
                         const RgbImage image = Picture();
                         std::vector<uint8_t> rgb;
                         // Flattens the pixels to three bytes each, in the order red, green, blue.
                         for (uint32_t p : image.pixels) rgb.insert(rgb.end(), {RedOf(p), GreenOf(p), BlueOf(p)});
                         aspeed_jpeg_enc::FrameParams params;
                         return aspeed_jpeg_enc::EncodeFrame(
                             params, aspeed_jpeg_enc::MacroblocksFromRgb(rgb, kWidth, kHeight, params));
                     }});
    // The lambdas capture `depth` by value because they run long after this loop variable has
    // gone.
    for (auto depth : {hermon_encoder::Depth::k8Bit, hermon_encoder::Depth::k16Bit}) {
        const std::string bits = depth == hermon_encoder::Depth::k8Bit ? "8" : "16";
        forms.push_back({"hermon_full" + bits, encoding::kHermon,
                         [depth] { return hermon_encoder::EncodeFullScreen(Picture(), depth).payload; }});
        forms.push_back({"hermon_tiles" + bits, encoding::kHermon, [depth] {
                             return hermon_encoder::EncodeTiles(Picture(), depth,
                                                                hermon_encoder::TilesCovering(kWidth, kHeight))
                                 .payload;
                         }});
    }
    for (auto compression : {yarkonenc::Compression::Plain, yarkonenc::Compression::Huffman,
                             yarkonenc::Compression::Rle}) {
        forms.push_back({"yarkon_"s + std::to_string(static_cast<int>(compression)), encoding::kYarkon,
                         [compression] {
                             const RgbImage picture = Picture();
                             yarkonenc::Image image(kWidth, kHeight, 0);
                             // The mask keeps the low 15 bits of the packed pixel. The colours
                             // come out different from the picture, which does not matter here
                             // since only memory is measured.
                             for (unsigned y = 0; y < kHeight; ++y)
                                 for (unsigned x = 0; x < kWidth; ++x)
                                     image.set(x, y, static_cast<uint16_t>(picture.at(x, y) & 0x7FFF));
                             yarkonenc::EncodeOptions options;
                             options.compression = compression;
                             return yarkonenc::EncodeImage(image, options);
                         }});
    }
    forms.push_back({"pilot3_planes32", encoding::kPilot3,
                     [] { return pilot3_encoder::EncodePlanes(Picture(), 32).payload; }});
    forms.push_back({"pilot3_planes16", encoding::kPilot3,
                     [] { return pilot3_encoder::EncodePlanes(Picture(), 16).payload; }});
    forms.push_back({"pilot3_index8", encoding::kPilot3, [] {
                         const RgbImage image = Picture();
                         return pilot3_encoder::EncodeIndex8(image, pilot3_encoder::MakePalette(image, 256)).payload;
                     }});
    forms.push_back({"pilot3_tile_planes32", encoding::kPilot3, [] {
                         return pilot3_encoder::EncodeTilePlanes(Picture(), 32,
                                                                 pilot3_encoder::TilesCovering(kWidth, kHeight))
                             .payload;
                     }});
    return forms;
}

// Bytes the decoder of `form` holds at its peak while it is made, decodes
// the form's payload and is destroyed. Tables that a decoder builds once for
// the process stay; after the first round everything must be given back.
size_t DecoderPeak(const Form& form, unsigned char* payload, std::vector<uint8_t>& frame, bool firstRound) {
    // Encoded before the starting level is read, so that neither the encoder's work nor this
    // vector is charged to the decoder.
    const std::vector<uint8_t> bytes = form.payload();
    EXPECT_LE(bytes.size(), kPayloadBufferSize) << form.name;
    // EXPECT_LE does not stop the function, so the copy is limited as well; a payload that is too
    // long fails the test without writing past the desktop's buffer.
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), kPayloadBufferSize), payload);
    // The update list is also allocated ahead of the starting level. The session figure already
    // has one, in the desktop.
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    Decodeinfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.encoding = form.encoding;

    // Nothing may allocate between these two calls: the difference returned at the end is right
    // only if the peak restarts at exactly `before`.
    const size_t before = allocation_counter::Live();
    allocation_counter::ResetPeak();
    RMDecoder* decoder = RMDecoder::GetDecoder(info, payload, frame.data(), frame.size());
    EXPECT_NE(decoder, nullptr) << form.name;
    if (decoder == nullptr) return 0;
    // The decoder gets the buffer without a length, so the number of valid bytes has to be set
    // before Decode.
    decoder->payloadLength = static_cast<uint32_t>(bytes.size());
    UpdateBlocks_t updates{0, blocks.data()};
    EXPECT_EQ(decoder->Decode(updates), 1) << form.name;
    delete decoder;
    if (!firstRound) {
        EXPECT_EQ(allocation_counter::Live(), before) << form.name << ": the decoder did not give back all it took";
    }
    // Still valid after the delete, because releasing memory lowers the live count but not the
    // peak. Going from 10 MiB up to 13 and back to 10 gives 3.
    return allocation_counter::Peak() - before;
}

TEST(MemoryBudget, SessionOfEachDecoderStaysWithinBudget) {
    // Allocated once before any starting level is read, which is what keeps the host's frame out
    // of the figures although it comes from the counted operator new.
    std::vector<uint8_t> frame(kFrameBytes);
    const std::vector<Form> forms = Forms();
    std::vector<size_t> decoderBytes(forms.size(), 0);
    std::vector<size_t> sessionBytes(forms.size(), 0);
    // The first round may build tables that stay for the process, so only the second can demand
    // that everything comes back. Taking the larger of both rounds keeps the cost of those tables
    // in the result.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < forms.size(); ++i) {
            // The desktop of a session, with the screen's payload buffer and update list.
            RMProtocol protocol;
            const size_t before = allocation_counter::Live();
            allocation_counter::ResetPeak();
            auto desktop = std::make_unique<RMDesktop>(&protocol);
            // This is the peak while the desktop is being made, not what it keeps. Adding the
            // decoder's peak can therefore overstate the session but not understate it.
            const size_t desktopBytes = allocation_counter::Peak() - before;
            // Decodes from the desktop's own payload buffer, so no second one is allocated and
            // counted.
            const size_t decoder = DecoderPeak(forms[i], desktop->screen->payload.get(), frame, round == 0);
            decoderBytes[i] = std::max(decoderBytes[i], decoder);
            sessionBytes[i] = std::max(sessionBytes[i], desktopBytes + decoder);
            // Destroyed by hand, while the protocol it was given still exists and before the live
            // count is compared.
            desktop.reset();
            if (round > 0) {
                EXPECT_EQ(allocation_counter::Live(), before) << "the desktop did not give back all it took";
            }
        }
    }
    size_t largest = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        std::printf("%-22s decoder %7.2f MiB, session %7.2f MiB\n", forms[i].name.c_str(),
                    double(decoderBytes[i]) / kMiB, double(sessionBytes[i]) / kMiB);
        // Only the budget can fail the test; the smaller goal is just printed in the summary line.
        EXPECT_LE(sessionBytes[i], kSessionBudget) << forms[i].name;
        largest = std::max(largest, sessionBytes[i]);
    }
    std::printf("largest session: %.2f MiB of a %zu MiB budget\n", double(largest) / kMiB, kSessionBudget / kMiB);
    // The summary line of `./run bench`.
    std::printf("goal: 5 memory of a 1920x1080 session, MiB | largest of all decoders | %.3f | %.2f\n",
                double(largest) / kMiB, double(kSessionGoal) / kMiB);
    // Pushes the figures out now, so that they are not held in the buffer when the output goes to
    // a pipe.
    std::fflush(stdout);
    RecordProperty("largest_session_bytes", std::to_string(largest));
}

}  // namespace
