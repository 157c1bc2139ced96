// Decoding 1920 x 1080 AST2100 frames (desktop-like and photo-like, 4:2:0 and
// 4:4:4) against libjpeg-turbo decoding the same pictures, as baseline JPEG
// with the same quantisation tables, into 32-bit pixels. Prints the ratio of
// the two times per picture after the run.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "decoder/RMDecoder.h"
#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100.h"
#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "../GoalLine.h"
#include "libjpeg_support.h"

using namespace ast2100_encoder;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLevel = 4;

// Share of the macroblocks that a partial update changes.
constexpr double kChangedShare = 0.05;

struct Picture {
    RgbImage image;
    std::vector<uint8_t> frame[2];    // AST2100 payload: 4:4:4, 4:2:0, every block a JPEG macroblock
    std::vector<uint8_t> partial[2];  // the changed blocks only, each with its position
    std::vector<uint8_t> jpeg[2];
};

// The image with kChangedShare of its 16 x 16 blocks repainted.
RgbImage Changed(const RgbImage& image) {
    RgbImage next = image;
    const int columns = (image.width + 15) / 16;
    const int rows = (image.height + 15) / 16;
    const int total = columns * rows;
    const int changed = static_cast<int>(total * kChangedShare);
    uint32_t seed = 12345;
    for (int n = 0; n < changed; ++n) {
        // A stride coprime with the block count visits each block once.
        const int block = static_cast<int>((static_cast<int64_t>(n) * 7919) % total);
        const int bx = block % columns * 16;
        const int by = block / columns * 16;
        for (int y = by; y < std::min(by + 16, image.height); ++y)
            for (int x = bx; x < std::min(bx + 16, image.width); ++x) {
                seed = seed * 1103515245u + 12345u;
                uint8_t* px = next.mut(x, y);
                px[0] = static_cast<uint8_t>(px[0] ^ 0x80 ^ (seed >> 24 & 0x0F));
                px[1] = static_cast<uint8_t>(255 - px[1]);
            }
    }
    return next;
}

const Picture& Get(bool desktop) {
    static std::map<bool, Picture> cache;
    auto it = cache.find(desktop);
    if (it != cache.end()) return it->second;
    Picture p;
    p.image = desktop ? DesktopImage(kWidth, kHeight, 7) : PhotoImage(kWidth, kHeight, 7);
    for (int s = 0; s < 2; ++s) {
        Options o;
        o.sampling = s ? Sampling::k420 : Sampling::k444;
        o.lumaLevel = o.chromaLevel = kLevel;
        o.useVq = false;
        p.frame[s] = EncodeFrame(p.image, o);
        const RgbImage next = Changed(p.image);
        o.previous = &p.image;
        p.partial[s] = EncodeFrame(next, o);
        o.previous = nullptr;
        p.jpeg[s] = libjpeg_support::CompressRgb(p.image, o.sampling, jpeg_tables::kBaseLuminance[kLevel],
                                                 jpeg_tables::kBaseChrominance[kLevel]);
    }
    return cache.emplace(desktop, std::move(p)).first->second;
}

// The vector levels below the best one, for the figures per level.
struct LowerLevel {
    const char* prefix;
    simd_paths::Level level;
};
constexpr LowerLevel kLowerLevels[] = {{"ast2100_sse2/", simd_paths::Level::kSse2},
                                       {"ast2100_portable/", simd_paths::Level::kPortable}};

void Ours(benchmark::State& state, bool desktop, bool is420, bool partial, simd_paths::Level level) {
    simd_paths::SetLevel(level);
    const Picture& p = Get(desktop);
    const std::vector<uint8_t>& payload = partial ? p.partial[is420] : p.frame[is420];
    std::vector<uint8_t> buffer(kPayloadBufferSize);
    std::copy(payload.begin(), payload.end(), buffer.begin());
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 1088 * 4);
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    ast2100 decoder(buffer.data(), FrameBuffer(frame.data(), frame.size()));
    for (auto _ : state) {
        UpdateBlocks_t updates{0, blocks.data()};
        ASTDecodeInfo info{87, 0, 0, kWidth, kHeight, 0, 0, 0};
        const int r = decoder.decode(info, updates, static_cast<uint32_t>(payload.size()));
        if (r != 1) state.SkipWithError("frame not decoded");
        benchmark::DoNotOptimize(frame.data());
    }
    simd_paths::SetLevel(simd_paths::Supported());
    state.counters["payload_KiB"] = static_cast<double>(payload.size()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void Libjpeg(benchmark::State& state, bool desktop, bool is420, int flags) {
    const Picture& p = Get(desktop);
    const std::vector<uint8_t>& jpeg = p.jpeg[is420];
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    tjhandle h = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), frame.data(), kWidth, kWidth * 4,
                          kHeight, TJPF_BGRX, flags) != 0)
            state.SkipWithError("tjDecompress2 failed");
        benchmark::DoNotOptimize(frame.data());
    }
    tjDestroy(h);
    state.counters["payload_KiB"] = static_cast<double>(jpeg.size()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Collects the time per iteration of every benchmark for the ratios: the
// median when the run has repetitions, else the single run.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times[name] = r.GetAdjustedRealTime();
                medians[name] = true;
            } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !medians[name]) {
                times[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, bool> medians;
};

}  // namespace

int main(int argc, char** argv) {
    const char* pictures[] = {"photo", "desktop"};
    const char* samplings[] = {"444", "420"};
    for (int d = 0; d < 2; ++d)
        for (int s = 0; s < 2; ++s) {
            const std::string name = std::string(pictures[d]) + "/" + samplings[s];
            const simd_paths::Level best = simd_paths::Supported();
            benchmark::RegisterBenchmark(("ast2100/" + name).c_str(), Ours, d == 1, s == 1, false, best)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("ast2100_partial/" + name).c_str(), Ours, d == 1, s == 1, true, best)
                ->Unit(benchmark::kMillisecond);
            for (const LowerLevel& lower : kLowerLevels)
                if (lower.level < best)
                    benchmark::RegisterBenchmark((lower.prefix + name).c_str(), Ours, d == 1, s == 1, false,
                                                 lower.level)
                        ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("turbojpeg/" + name).c_str(), Libjpeg, d == 1, s == 1, 0)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("turbojpeg_fast/" + name).c_str(), Libjpeg, d == 1, s == 1,
                                         TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nast2100 time / libjpeg-turbo time (lower is better for ast2100)\n");
    for (const char* pic : pictures)
        for (const char* s : samplings) {
            const std::string name = std::string(pic) + "/" + s;
            auto ours = reporter.times.find("ast2100/" + name);
            if (ours == reporter.times.end()) continue;
            for (const char* base : {"turbojpeg/", "turbojpeg_fast/"}) {
                auto b = reporter.times.find(base + name);
                if (b != reporter.times.end())
                    std::printf("  %-12s vs %-16s %.2f\n", name.c_str(), base, ours->second / b->second);
            }
            auto b = reporter.times.find("turbojpeg/" + name);
            if (b != reporter.times.end()) PrintGoal("1 ast2100 (87) / tjDecompress2", name, ours->second / b->second, 1.0);
        }
    std::printf("\nast2100 at the lower vector levels / libjpeg-turbo time (the best level is %s)\n",
                simd_paths::Supported() == simd_paths::Level::kAvx2 ? "AVX2" : "SSE2 or portable");
    for (const LowerLevel& lower : kLowerLevels)
        for (const char* pic : pictures)
            for (const char* s : samplings) {
                const std::string name = std::string(pic) + "/" + s;
                auto ours = reporter.times.find(lower.prefix + name);
                auto b = reporter.times.find("turbojpeg/" + name);
                if (ours != reporter.times.end() && b != reporter.times.end())
                    std::printf("  %-18s %-12s vs turbojpeg/        %.2f\n", lower.prefix, name.c_str(),
                                ours->second / b->second);
            }
    std::printf("\nast2100 partial update (%.0f%% of the blocks, positioned) / full frame\n", kChangedShare * 100);
    for (const char* pic : pictures)
        for (const char* s : samplings) {
            const std::string name = std::string(pic) + "/" + s;
            auto part = reporter.times.find("ast2100_partial/" + name);
            auto full = reporter.times.find("ast2100/" + name);
            if (part != reporter.times.end() && full != reporter.times.end())
            {
                std::printf("  %-12s %.3f\n", name.c_str(), part->second / full->second);
                PrintGoal("3 ast2100 partial / full frame", name, part->second / full->second, 0.10);
            }
        }
    benchmark::Shutdown();
    return 0;
}
