// An ast2100 decoding into a frame buffer of its own, for the decoder tests.
#pragma once
#include <algorithm>
#include <array>
#include <memory>
#include <cstdint>
#include <vector>

#include "decoder/RMDecoder.h"
#include "decoder/aspeed/ast2100.h"

namespace ast2100_test {

inline constexpr uint8_t kSentinel = 0xA5;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Like the screen, one payload buffer and one decoder for every frame, so that
// state carries from frame to frame. Bytes past each payload are 0xFF, which
// the decoder must not take for stream data.
class Harness {
public:
    // Room for `stride` x `rows` pixels, every byte kSentinel.
    Harness(int stride, int rows)
        : stride_(stride),
          frame_(static_cast<size_t>(stride) * rows * 4, kSentinel),
          blocks_(kUpdateBlockCapacity),
          payload_(kPayloadBufferSize, 0xFF),
          decoder_(std::make_unique<ast2100>(payload_.data(), FrameBuffer(frame_.data(), frame_.size()))) {}

    int Decode(const std::vector<uint8_t>& payload, int width, int height) {
        std::fill(payload_.begin(), payload_.end(), 0xFF);
        std::copy(payload.begin(), payload.end(), payload_.begin());
        length_ = static_cast<uint32_t>(payload.size());
        return Again(width, height);
    }
    // The same payload once more.
    int Again(int width, int height) {
        info = {};
        info.decoderId = encoding::kAst2100;
        info.width = static_cast<int16_t>(width);
        info.height = static_cast<int16_t>(height);
        updates.count = 0;
        updates.blocks = blocks_.data();
        return decoder_->decode(info, updates, length_);
    }

    Rgb Pixel(int x, int y) const {
        const uint8_t* p = Raw(x, y);
        return {p[3], p[2], p[1]};
    }
    const uint8_t* Raw(int x, int y) const { return frame_.data() + (static_cast<size_t>(y) * stride_ + x) * 4; }
    bool Untouched(int x, int y) const {
        const uint8_t* p = Raw(x, y);
        return p[0] == kSentinel && p[1] == kSentinel && p[2] == kSentinel && p[3] == kSentinel;
    }
    bool AllUntouched() const {
        return std::all_of(frame_.begin(), frame_.end(), [](uint8_t v) { return v == kSentinel; });
    }
    std::vector<UpdateBlock> Blocks() const {
        return {blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(updates.count)};
    }
    const std::vector<uint8_t>& frame() const { return frame_; }
    int stride() const { return stride_; }

    ASTDecodeInfo info{};
    UpdateBlocks_t updates{};

private:
    int stride_;
    std::vector<uint8_t> frame_;
    std::vector<UpdateBlock> blocks_;
    std::vector<uint8_t> payload_;
    uint32_t length_ = 0;
    std::unique_ptr<ast2100> decoder_;
};

}  // namespace ast2100_test
