// Full-screen 1920 x 1080 Yarkon updates decoded into a frame buffer, against
// the write floor of the same frame (WriteFloor.h), sampled around every case
// of the run: the ratio says how far a decode is from the cheapest possible
// way of filling the frame. The floor is the best of its samples, so the
// goal compares each case's best decode with it (BestDecode.h); the median
// is shown beside. And the Huffman decoder on the tile lists of the two
// Huffman forms, interleaved against single-stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../BestDecode.h"
#include "../GoalLine.h"
#include "../WriteFloor.h"
#include "decoder/yarkon/compression.h"
#include "decoder/yarkon/YarkonVideoDecoder.h"
#include "encoders/yarkon/YarkonEncoder.h"

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

// A console screen: a flat desktop, windows with title bars, text and one
// photo-like area that no tile coding can flatten.
const yarkonenc::Image& Desktop() {
    static const yarkonenc::Image image = [] {
        std::mt19937 rng(2024);
        yarkonenc::Image img(kWidth, kHeight, 0x2D6B);
        auto rect = [&](unsigned x0, unsigned y0, unsigned w, unsigned h, uint16_t c) {
            for (unsigned y = y0; y < y0 + h && y < kHeight; ++y)
                for (unsigned x = x0; x < x0 + w && x < kWidth; ++x) img.set(x, y, c);
        };
        rect(100, 80, 900, 700, 0x7FFF);
        rect(100, 80, 900, 24, 0x001F);
        for (unsigned y = 120; y < 760; y += 14)
            for (unsigned x = 120; x < 980; ++x)
                for (unsigned dy = 0; dy < 9; ++dy)
                    if (rng() % 3 == 0) img.set(x, y + dy, 0);
        rect(1100, 200, 700, 500, 0x6318);
        for (unsigned y = 260; y < 660; ++y)
            for (unsigned x = 1150; x < 1750; ++x) img.set(x, y, static_cast<uint16_t>(rng() & 0x7FFF));
        rect(0, 1040, kWidth, 40, 0x4210);
        return img;
    }();
    return image;
}

WriteFloor& Floor() {
    static WriteFloor floor(kFrameBytes);
    return floor;
}

std::vector<uint8_t> Payload(yarkonenc::TileCoding coding, yarkonenc::Compression compression) {
    yarkonenc::EncodeOptions options;
    options.coding = coding;
    options.compression = compression;
    return yarkonenc::EncodeImage(Desktop(), options);
}

// Huffman_Uncompress (interleaved) and the single-stream decoder on the
// compressed tile list of a Huffman payload, one after the other in each
// iteration so that they share whatever load the machine has; the best time
// of each is kept.
struct HuffmanBest {
    double single = 1e30;
    double interleaved = 1e30;
};
std::map<std::string, HuffmanBest>& HuffmanResults() {
    static std::map<std::string, HuffmanBest> results;
    return results;
}

void BM_Huffman(benchmark::State& state, yarkonenc::TileCoding coding, const char* name) {
    const std::vector<uint8_t> payload = Payload(coding, yarkonenc::Compression::Huffman);
    auto be32 = [&](size_t at) {
        return uint32_t{payload[at]} << 24 | uint32_t{payload[at + 1]} << 16 | uint32_t{payload[at + 2]} << 8 |
               payload[at + 3];
    };
    const uint32_t insize = be32(1);
    const uint32_t outsize = be32(5);
    std::vector<uint8_t> out(outsize);
    HuffmanBest& best = HuffmanResults()[name];
    using Clock = std::chrono::steady_clock;
    auto run = [&](auto decode) {
        unsigned produced = 0;
        const auto start = Clock::now();
        if (decode(payload.data() + 9, out.data(), insize, outsize, &produced) != compression::kComplete)
            state.SkipWithError("stream not decoded");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        best.single = std::min(best.single, run(Huffman_UncompressSingle));
        best.interleaved = std::min(best.interleaved, run(Huffman_Uncompress));
    }
    state.counters["single_ms"] = best.single;
    state.counters["interleaved_ms"] = best.interleaved;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outsize));
}

void BM_Decode(benchmark::State& state, yarkonenc::TileCoding coding, yarkonenc::Compression compression) {
    const std::vector<uint8_t> payload = Payload(coding, compression);
    auto payloadBuffer = std::make_unique<uint8_t[]>(kPayloadBufferSize);
    std::copy(payload.begin(), payload.end(), payloadBuffer.get());
    std::vector<uint8_t> frame(kFrameBytes);
    Decodeinfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.encoding = encoding::kYarkon;
    YarkonVideoDecoder decoder(info, payloadBuffer.get(), frame.data(), frame.size());
    decoder.payloadLength = static_cast<uint32_t>(payload.size());
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    Floor().Sample();
    TimeDecodes(state, [&] {
        UpdateBlocks_t updates{0, blocks.data()};
        if (decoder.Decode(updates) != 1) state.SkipWithError("payload not decoded");
        benchmark::DoNotOptimize(frame.data());
    });
    Floor().Sample();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

using yarkonenc::Compression;
using yarkonenc::TileCoding;
struct DecodeCase {
    const char* name;
    TileCoding coding;
    Compression compression;
};
constexpr DecodeCase kDecodeCases[] = {
    {"RawTiles", TileCoding::Raw, Compression::Plain},
    {"Hextile", TileCoding::Hextile, Compression::Plain},
    {"HextileHuffman", TileCoding::Hextile, Compression::Huffman},
    {"HextileRle", TileCoding::Hextile, Compression::Rle},
    {"RawTilesHuffman", TileCoding::Raw, Compression::Huffman},
    {"RawTilesRle", TileCoding::Raw, Compression::Rle},
};
void RegisterDecodes() {
    for (const DecodeCase& c : kDecodeCases) {
        RegisterCase(std::string("BM_Decode/") + c.name, [c](benchmark::State& state) {
            BM_Decode(state, c.coding, c.compression);
        })->Unit(benchmark::kMillisecond);
    }
}
BENCHMARK_CAPTURE(BM_Huffman, RawTiles, TileCoding::Raw, "RawTiles")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Huffman, Hextile, TileCoding::Hextile, "Hextile")->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints every benchmark's time as a multiple of the write floor.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // One figure per benchmark: the median when repeated, else the run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            const std::string name = run.run_name.str();
            if (!times_.contains(name)) order_.push_back(name);
            times_[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double floor = Floor().Best() / 1e6;  // in ms, as the cases
        std::printf("\nTime relative to the write floor of %zu bytes (%.3f ms), best decode and median:\n", kFrameBytes,
                    floor);
        for (const std::string& name : order_) {
            if (name.starts_with("BM_Decode/")) {
                std::printf("  %-40s %8.2fx %8.2fx\n", name.c_str(), BestDecodes()[name] / floor, times_[name] / floor);
            }
        }
        for (const std::string& name : order_) {
            if (!name.starts_with("BM_Decode/")) continue;
            // Huffman forms have their own goal (the decoder against its single-stream form).
            if (name.find("Huffman") != std::string::npos) continue;
            const bool runLength = name.find("Rle") != std::string::npos;
            PrintGoal("2 yarkon / write floor", name, BestDecodes()[name] / floor, runLength ? 6.0 : 3.0);
        }
        for (const auto& [coding, best] : HuffmanResults()) {
            std::printf("Huffman %s tile list: single-stream %.3f ms, interleaved %.3f ms, %.2f times as fast\n",
                        coding.c_str(), best.single, best.interleaved, best.single / best.interleaved);
        }
        for (const auto& [coding, best] : HuffmanResults()) {
            // At least 1.8 times as fast: at most 1 / 1.8 of the time.
            PrintGoal("3 Huffman_Uncompress / single-stream", coding + " tile list", best.interleaved / best.single,
                      1.0 / 1.8);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times_;
    std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PrintVectorLevel();
    RegisterDecodes();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
