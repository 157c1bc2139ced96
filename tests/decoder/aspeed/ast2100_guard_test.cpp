// Payload and frame buffer ending right before an inaccessible page: a read
// or write one byte too far crashes the test.
#include <gtest/gtest.h>

#include <span>

#include "Ast2100Harness.h"
#include "DecoderRun.h"
#include "GuardedBuffer.h"
#include "encoders/ast2100/FrameWriter.h"

using namespace ast2100_test;
using namespace ast2100_encoder;

namespace {

constexpr int k444 = 444;
constexpr int k420 = 422;
constexpr uint32_t kWhite = 0xEB8080;
constexpr uint32_t kBlack = 0x108080;

void Flat(FrameWriter& w, uint32_t colour) {
    const VqEntry e{0, colour};
    w.VqBlock(std::span<const VqEntry>(&e, 1), {});
}

std::vector<uint8_t> GreyBlocks(int mode, int n) {
    FrameWriter w(4, 4, mode);
    const std::vector<Coefficients> units(mode == k420 ? 6 : 3, Coefficients{});
    for (int i = 0; i < n; ++i) w.JpegBlock(units);
    w.End();
    return w.Finish();
}

}  // namespace

// Payloads that end right before a protected page: the decoder must not read
// past them, and missing stream words read as zero words.
TEST(Ast2100Frame, PayloadEndingAtAProtectedPage) {
    FrameWriter w(4, 4, k444);
    Flat(w, kWhite);
    Flat(w, kBlack);
    w.End();
    const std::vector<uint8_t> full = w.Finish();
    // The end code is in the top bits of the last word, its last byte: any cut
    // loses it, and the frame ends where the payload does.
    struct Case {
        size_t length;
        int result;
    } cases[] = {{full.size(), 1}, {full.size() - 1, 0}, {full.size() - 2, 0}, {full.size() - 3, 0},
                 {full.size() - 4, 0}, {5, 0}, {4, 0}, {3, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const GuardedBuffer payload(std::span<const uint8_t>(full).first(c.length));
        auto run = [&](const uint8_t* data, size_t length, std::vector<uint8_t>& frame, uint64_t& count) {
            std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
            UpdateBlocks_t updates{0, blocks.data()};
            frame.assign(16 * 16 * 4, kSentinel);
            ast2100 decoder(data, FrameBuffer(frame.data(), frame.size()));
            ASTDecodeInfo info{87, 0, 0, 16, 16, 0, 0, 0};
            const int result = decoder.decode(info, updates, static_cast<uint32_t>(length));
            count = updates.count;
            return result;
        };
        std::vector<uint8_t> guarded, padded;
        uint64_t guardedCount = 0, paddedCount = 0;
        EXPECT_EQ(run(payload.data(), c.length, guarded, guardedCount), c.result);
        // The same bytes in a larger buffer decode the same: nothing past
        // the length is read.
        std::vector<uint8_t> larger(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length));
        larger.resize(c.length + 65536, 0xFF);
        EXPECT_EQ(run(larger.data(), c.length, padded, paddedCount), c.result);
        EXPECT_EQ(guarded, padded);
        EXPECT_EQ(guardedCount, paddedCount);
        if (c.result == 1) {
            EXPECT_EQ(guarded[3], 255);  // the white block
        }
    }
}

// A host buffer smaller than the padded frame: the decoder writes up to its
// last byte and no further (a protected page follows it).
TEST(Ast2100Frame, WritesStopAtTheFrameBufferCapacity) {
    for (int mode : {k444, k420}) {
        SCOPED_TRACE(mode);
        const int width = 64, height = 64;
        const size_t capacity = static_cast<size_t>(width) * 20 * 4 + 6;  // ends inside a pixel
        const decoder_run::GuardedFrame frame(capacity, kSentinel);
        std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
        UpdateBlocks_t updates{0, blocks.data()};
        const std::vector<uint8_t> payload = GreyBlocks(mode, mode == k444 ? 64 : 16);
        ast2100 decoder(payload.data(), FrameBuffer(frame.data(), capacity));
        ASTDecodeInfo info{87, 0, 0, width, height, 0, 0, 0};
        ASSERT_EQ(decoder.decode(info, updates, static_cast<uint32_t>(payload.size())), 1);
        const uint8_t* last = frame.data() + static_cast<size_t>(width) * 20 * 4;
        EXPECT_EQ(last[1], 130);  // the last whole pixel is drawn
        EXPECT_EQ(last[4], kSentinel);  // the cut pixel's byte 0 is never written
        EXPECT_EQ(last[5], kSentinel);
    }
}

