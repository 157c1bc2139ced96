// Decoding 1920 x 1080 AST2100 frames (desktop-like and photo-like, 4:2:0 and
// 4:4:4) against libjpeg-turbo decoding the same pictures, as baseline JPEG
// with the same quantisation tables, into 32-bit pixels. Prints the ratio of
// the two times per picture after the run.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "decoder/RMDecoder.h"
#include "decoder/aspeed/ast2100.h"
#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "libjpeg_support.h"

using namespace ast2100_encoder;

namespace {

// Every run here uses this one size and quality level.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLevel = 4;

// Both arrays are indexed by sampling, 0 for 4:4:4 and 1 for 4:2:0, so is420 picks the matching
// pair.
struct Picture {
    RgbImage image;
    std::vector<uint8_t> frame[2];  // AST2100 payload: 4:4:4, 4:2:0
    std::vector<uint8_t> jpeg[2];
};

// Makes both streams of a picture on first use, outside the timed loops, and keeps them, so that
// Ours and Libjpeg work from the same picture. References into the map stay valid when the other
// picture is added.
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
        p.frame[s] = EncodeFrame(p.image, o);
        // Compressed from the picture itself and not from the coefficients of the AST2100 frame.
        // The two streams share picture, sampling and tables, but their coefficients need not be
        // equal.
        p.jpeg[s] = libjpeg_support::CompressRgb(p.image, o.sampling, jpeg_tables::kBaseLuminance[kLevel],
                                                 jpeg_tables::kBaseChrominance[kLevel]);
    }
    return cache.emplace(desktop, std::move(p)).first->second;
}

void Ours(benchmark::State& state, bool desktop, bool is420) {
    const Picture& p = Get(desktop);
    const std::vector<uint8_t>& payload = p.frame[is420];
    // The decoder reads from a buffer of kPayloadBufferSize, which the payload must fit into; the
    // true length goes to decode().
    std::vector<uint8_t> buffer(kPayloadBufferSize);
    std::copy(payload.begin(), payload.end(), buffer.begin());
    // 1080 rows rounded up to whole 16-row macroblocks, 68 x 16 = 1088.
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 1088 * 4);
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    ast2100 decoder(buffer.data(), FrameBuffer(frame.data(), frame.size()));
    for (auto _ : state) {
        // Fresh for each decode, so that no result of the one before is left in them.
        UpdateBlocks_t updates{0, blocks.data()};
        ASTDecodeInfo info{87, 0, 0, kWidth, kHeight, 0, 0, 0};
        const int r = decoder.decode(info, updates, static_cast<uint32_t>(payload.size()));
        if (r != 1) state.SkipWithError("frame not decoded");
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["payload_KiB"] = static_cast<double>(payload.size()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Counterpart of Ours with the same pixel size and item count, so that their items per second
// compare directly. The flags choose between the library's defaults (0) and its faster, less exact
// paths.
void Libjpeg(benchmark::State& state, bool desktop, bool is420, int flags) {
    const Picture& p = Get(desktop);
    const std::vector<uint8_t>& jpeg = p.jpeg[is420];
    // No rounding up here: tjDecompress2 writes the picture's own 1080 rows and drops the padding
    // of the last macroblocks.
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    // One handle for the whole run, so its setup is not timed.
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
    // May be called more than once for a benchmark. A single run is stored until a median arrives;
    // after that the flag in medians keeps later single runs from replacing it. Other aggregates,
    // such as the mean, are passed over.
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
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    // Time per iteration by benchmark name, in the unit the benchmark was registered with. All of
    // them use milliseconds, so the ratios need no conversion.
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
            // The three prefixes, with the name after them, are the keys for the lookup after the
            // run and must match the ones used there.
            benchmark::RegisterBenchmark(("ast2100/" + name).c_str(), Ours, d == 1, s == 1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("turbojpeg/" + name).c_str(), Libjpeg, d == 1, s == 1, 0)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("turbojpeg_fast/" + name).c_str(), Libjpeg, d == 1, s == 1,
                                         TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    // Fills the reporter; the ratios below can be formed only once this has returned.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nast2100 time / libjpeg-turbo time (lower is better for ast2100)\n");
    for (const char* pic : pictures)
        for (const char* s : samplings) {
            const std::string name = std::string(pic) + "/" + s;
            auto ours = reporter.times.find("ast2100/" + name);
            // A benchmark filtered out on the command line has no entry, and without our time
            // there is nothing to compare.
            if (ours == reporter.times.end()) continue;
            // The slash belongs to the prefix, so prefix and name together give the registered
            // name.
            for (const char* base : {"turbojpeg/", "turbojpeg_fast/"}) {
                auto b = reporter.times.find(base + name);
                // Our time is on top: 3 ms against 4 ms prints 0.75, and a value above 1 means
                // that libjpeg-turbo was faster.
                if (b != reporter.times.end())
                    std::printf("  %-12s vs %-16s %.2f\n", name.c_str(), base, ours->second / b->second);
            }
        }
    benchmark::Shutdown();
    return 0;
}
