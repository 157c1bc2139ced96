// A decoder's run in a test: the frame and the payload end where an
// inaccessible page begins, so that a write past the frame's capacity or a
// read past the payload faults at once; the frame starts filled with a byte
// that tells the pixels the decoder never wrote.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GuardedBuffer.h"
#include "decoder/RMDecoder.h"
#include "encoders/RgbImage.h"

namespace decoder_run {

inline constexpr uint8_t kUntouched = 0xEE;

// The frame bytes 0, blue, green, red of each picture pixel.
std::vector<uint8_t> FrameOf(const RgbImage& picture);

// One update, the mark that says the whole screen changed.
void ExpectFullScreenMark(const UpdateBlocks_t& updates);

// A frame of `size` bytes, every one `untouched` until a decoder writes it.
class GuardedFrame {
public:
    explicit GuardedFrame(size_t size, uint8_t untouched = kUntouched) : buffer_(size, untouched), untouched_(untouched) {}

    uint8_t* data() const { return buffer_.data(); }
    size_t size() const { return buffer_.size(); }
    void Clear() const { std::fill(data(), data() + size(), untouched_); }
    // Bytes `from` to `to` (not included) all as they started.
    bool Untouched(size_t from, size_t to) const {
        return std::all_of(data() + from, data() + to, [this](uint8_t b) { return b == untouched_; });
    }
    bool AllUntouched() const { return Untouched(0, size()); }
    // The four bytes of pixel `index`, in raster order from the frame's start.
    std::vector<uint8_t> Pixel(size_t index) const { return {data() + 4 * index, data() + 4 * index + 4}; }
    std::vector<uint8_t> Contents() const { return {data(), data() + size()}; }

private:
    GuardedBuffer buffer_;
    uint8_t untouched_;
};

// The frame and room for every update a decoder may list.
struct RunFrame {
    explicit RunFrame(size_t frameBytes) : frame(frameBytes) { updates.blocks = blocks.data(); }
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;

    std::vector<uint8_t> Pixel(size_t index) const { return frame.Pixel(index); }
    bool Untouched(size_t from, size_t to) const { return frame.Untouched(from, to); }
    std::vector<uint8_t> Frame() const { return frame.Contents(); }
    // The updates the last decode listed.
    std::vector<UpdateBlock> Updates() const {
        return {blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(updates.count, blocks.size()))};
    }

    GuardedFrame frame;
    std::vector<UpdateBlock> blocks = std::vector<UpdateBlock>(kUpdateBlockCapacity);
    UpdateBlocks_t updates{};
};

// A decoder made over each payload in a buffer of the payload's own size.
template <class Decoder>
struct DecodeRun : RunFrame {
    DecodeRun(Decodeinfo screen, size_t frameBytes) : RunFrame(frameBytes), info(screen) {}
    DecodeRun(Decodeinfo screen, size_t frameBytes, const std::vector<uint8_t>& payload) : DecodeRun(screen, frameBytes) {
        Load(payload);
    }

    // A fresh decoder, since a decoder keeps the payload address it was made with.
    void Load(const std::vector<uint8_t>& payload) {
        decoder.reset();
        in = std::make_unique<GuardedBuffer>(payload);
        decoder = std::make_unique<Decoder>(info, in->data(), frame.data(), frame.size());
        decoder->payloadLength = static_cast<uint32_t>(payload.size());
    }
    // The payload loaded last, once more.
    int Decode() {
        updates.count = 0;
        return decoder->Decode(updates);
    }
    int Decode(const std::vector<uint8_t>& payload) {
        Load(payload);
        return Decode();
    }

    Decodeinfo info;
    std::unique_ptr<GuardedBuffer> in;
    std::unique_ptr<Decoder> decoder;
};

// A payload, often malformed, decoded in guarded buffers: the decode
// succeeds, lists `updates` entries and draws exactly the first
// `writtenBytes` bytes of the frame, the rest left as they were.
template <class Decoder>
void ExpectDecodeStaysInside(Decodeinfo screen, size_t frameBytes, const std::vector<uint8_t>& payload,
                             uint64_t updates, size_t writtenBytes) {
    DecodeRun<Decoder> run(screen, frameBytes, payload);
    EXPECT_EQ(run.Decode(), 1);
    EXPECT_EQ(run.updates.count, updates);
    EXPECT_TRUE(run.Untouched(writtenBytes, frameBytes));
    for (size_t i = 0; i < writtenBytes; ++i) ASSERT_NE(run.frame.data()[i], kUntouched) << i;
}

// One decoder over one payload buffer of `room` bytes, each payload copied to
// its start: the decoder reads at the address it was made with, and keeps its
// state from payload to payload as over the screen's own buffer.
template <class Decoder>
struct SharedPayloadRun : RunFrame {
    SharedPayloadRun(Decodeinfo screen, size_t frameBytes, size_t room = kPayloadBufferSize)
        : RunFrame(frameBytes), payload(room), decoder(screen, payload.data(), frame.data(), frame.size()) {}

    void Load(const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), payload.data());
        decoder.payloadLength = static_cast<uint32_t>(bytes.size());
        updates.count = 0;
    }
    int Decode(const std::vector<uint8_t>& bytes) {
        Load(bytes);
        return decoder.Decode(updates);
    }

    GuardedBuffer payload;
    Decoder decoder;
};

}  // namespace decoder_run
