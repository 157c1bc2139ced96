// A recording of full-screen 1920 x 1080 Yarkon updates played back through
// socket, stream, dispatcher, screen and decoder, against the same payloads
// decoded by the decoder alone from memory (the baseline, same run). The
// ratio is the cost of the playback path: every header field is a read of
// its own from the file, and every payload is copied into the screen's buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "decoder/yarkon/YarkonVideoDecoder.h"
#include "framegen/Frames.h"
#include "net/NtwStream.h"
#include "protocol/RFBProtocol.h"
#include "screen/RFBScreen.h"
#include "screen/RMDesktop.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 8;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

const std::vector<std::vector<uint8_t>>& Payloads() {
    // Encoded once, on the first call, and kept until exit, so the references handed out stay
    // valid. Seeds 0 to 7 give the eight frames.
    static const std::vector<std::vector<uint8_t>> payloads = [] {
        std::vector<std::vector<uint8_t>> p;
        for (uint32_t seed = 0; seed < kFrames; ++seed) p.push_back(*framegen::EncodePayload("yarkon", kWidth, kHeight, seed));
        return p;
    }();
    return payloads;
}

// Appends the low 16 bits of v, high byte first: 1920 (0x0780) becomes 07 80. Higher bits are
// dropped by the casts, and Put32 relies on that when it passes its whole value for the low half.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v);
}

// Writes one message per payload into a temporary file: 4 + 8 + 12 = 24 header bytes, then the
// payload. The file is returned positioned at its end, so the caller must rewind before reading,
// and must close it.
FILE* Recording() {
    FILE* f = std::tmpfile();
    for (const auto& payload : Payloads()) {
        std::vector<uint8_t> m = {0, 0};
        Put16(m, 1);
        for (uint32_t v : {0u, 0u, uint32_t{kWidth}, uint32_t{kHeight}}) Put16(m, v);
        // The same encoding number the baseline sets in its Decodeinfo; the two have to change
        // together.
        Put32(m, 96);
        Put32(m, 0);
        Put32(m, static_cast<uint32_t>(payload.size()));
        m.insert(m.end(), payload.begin(), payload.end());
        std::fwrite(m.data(), 1, m.size(), f);
    }
    return f;
}

void BM_DecodeBaseline(benchmark::State& state) {
    std::vector<uint8_t> frame(kFrameBytes);
    std::vector<uint8_t> payload(kPayloadBufferSize);
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    Decodeinfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.encoding = 96;
    // The decoder is given raw pointers into these vectors once, and the loop only refills the
    // payload, so neither vector may be resized while it lives.
    YarkonVideoDecoder decoder(info, payload.data(), frame.data(), frame.size());
    for (auto _ : state) {
        for (const auto& p : Payloads()) {
            std::copy(p.begin(), p.end(), payload.begin());
            decoder.payloadLength = static_cast<uint32_t>(p.size());
            // A new count of 0 for each frame lets all frames reuse the same block array.
            UpdateBlocks_t updates{0, blocks.data()};
            benchmark::DoNotOptimize(decoder.Decode(updates));
        }
        benchmark::ClobberMemory();
    }
    // One iteration decodes eight frames: the reported time covers all eight, while the item rate
    // is in frames per second.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_PlaybackThroughTheStack(benchmark::State& state) {
    FILE* f = Recording();
    std::vector<uint8_t> frame(kFrameBytes);
    std::vector<uint8_t> cursor(20 + 64 * 64 * 4);
    RFBProtocol protocol;
    protocol.stream = new NtwStream(std::make_unique<TcpSocket>("", 0));
    protocol.sourceMode = 1;
    protocol.replayFile = f;
    {
        // The inner block ends the desktop's life before the recording is closed, while the
        // protocol and both buffers it was given still exist.
        RMDesktop desktop(&protocol);
        desktop.screen->ScreenSetFrameBuff(frame.data(), frame.size(), cursor.data(), cursor.size());
        for (auto _ : state) {
            // Each iteration reads the recording to its end, one handler call per message, so the
            // next must start from the beginning again.
            std::rewind(f);
            for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(protocol.ProtocolHandler());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    std::fclose(f);
}

BENCHMARK(BM_DecodeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackThroughTheStack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
