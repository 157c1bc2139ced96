// Full-screen 1920 x 1080 Yarkon updates decoded into a frame buffer, against
// a memcpy of the same frame size in the same run: the ratio says how far a
// decode is from the cheapest possible way of filling the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../GoalLine.h"
#include "decoder/yarkon/YarkonVideoDecoder.h"
#include "encoders/yarkon/YarkonEncoder.h"

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;
const char* const kBaseline = "BM_MemcpyBaseline";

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

void BM_MemcpyBaseline(benchmark::State& state) {
    std::vector<uint8_t> src(kFrameBytes, 0x5A);
    std::vector<uint8_t> dst(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kFrameBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

void BM_Decode(benchmark::State& state, yarkonenc::TileCoding coding, yarkonenc::Compression compression) {
    yarkonenc::EncodeOptions options;
    options.coding = coding;
    options.compression = compression;
    const std::vector<uint8_t> payload = yarkonenc::EncodeImage(Desktop(), options);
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
    for (auto _ : state) {
        UpdateBlocks_t updates{0, blocks.data()};
        if (decoder.Decode(updates) != 1) state.SkipWithError("payload not decoded");
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

using yarkonenc::Compression;
using yarkonenc::TileCoding;
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, RawTiles, TileCoding::Raw, Compression::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Hextile, TileCoding::Hextile, Compression::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, HextileHuffman, TileCoding::Hextile, Compression::Huffman)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, HextileRle, TileCoding::Hextile, Compression::Rle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, RawTilesHuffman, TileCoding::Raw, Compression::Huffman)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, RawTilesRle, TileCoding::Raw, Compression::Rle)->Unit(benchmark::kMillisecond);

// Prints every benchmark's time as a multiple of the memcpy baseline.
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
        const auto base = times_.find(kBaseline);
        if (base == times_.end() || base->second <= 0) return;
        std::printf("\nTime relative to a %zu-byte memcpy:\n", kFrameBytes);
        for (const std::string& name : order_) {
            std::printf("  %-40s %8.2fx\n", name.c_str(), times_[name] / base->second);
        }
        for (const std::string& name : order_) {
            if (name != kBaseline) PrintGoal("2 yarkon / memcpy", name, times_[name] / base->second, 2.0);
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
