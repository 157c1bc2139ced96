// Decoding AST2100 frames (desktop-like and photo-like, 4:2:0 and 4:4:4, every
// quality level, 1920 x 1080 and 3840 x 2160) against libjpeg-turbo decoding
// a baseline JPEG of exactly the same quantised coefficients and tables, into
// 32-bit pixels; in 4:2:0 with its plain upsampling, since this format
// repeats chroma too. Prints the ratio of the two times per case after the
// run, and the partial-update figure.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "decoder/RMDecoder.h"
#include "decoder/SimdPaths.h"
#include "decoder/aspeed/ast2100.h"
#include "decoder/aspeed/jpeg_tables.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "../GoalLine.h"
#include "../MedianReporter.h"
#include "../WriteFloor.h"
#include "libjpeg_support.h"

using namespace ast2100_encoder;

namespace {

// Size and level of the full and partial update runs; the like-for-like runs take theirs from a
// Case. 1080 is not a multiple of 16, so the last row of blocks reaches past the picture, which
// the rounding and clipping below allow for.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLevel = 4;

// Share of the macroblocks that a partial update changes.
constexpr double kChangedShare = 0.05;

struct Picture {
    RgbImage image;
    std::vector<uint8_t> frame[2];    // AST2100 payload: 4:4:4, 4:2:0, every block a JPEG macroblock
    std::vector<uint8_t> partial[2];  // the changed blocks only, each with its position
};

// The image with kChangedShare of its 16 x 16 blocks repainted.
RgbImage Changed(const RgbImage& image) {
    RgbImage next = image;
    const int columns = (image.width + 15) / 16;
    const int rows = (image.height + 15) / 16;
    const int total = columns * rows;
    // At 1920 x 1080 there are 120 x 68 = 8160 blocks, of which 5% is 408.
    const int changed = static_cast<int>(total * kChangedShare);
    uint32_t seed = 12345;
    for (int n = 0; n < changed; ++n) {
        // A stride coprime with the block count visits each block once.
        const int block = static_cast<int>((static_cast<int64_t>(n) * 7919) % total);
        // Block number to the pixel of its top left corner, blocks counted row by row. For n = 1
        // at 1920 x 1080, block 7919 is column 119 and row 65, so bx = 1904 and by = 1040.
        const int bx = block % columns * 16;
        const int by = block / columns * 16;
        // Clipped to the picture: at height 1080 the last row of blocks starts at 1072 and has 8
        // rows of pixels, not 16.
        for (int y = by; y < std::min(by + 16, image.height); ++y)
            for (int x = bx; x < std::min(bx + 16, image.width); ++x) {
                seed = seed * 1103515245u + 12345u;
                uint8_t* px = next.mut(x, y);
                // Flipping the top bit moves the value by 128 and the noise in the low four bits
                // takes back at most 15, so this byte changes by at least 113. The byte after it
                // is inverted, which changes it too, as 255 is odd. No repainted pixel can
                // therefore equal the old one.
                px[0] = static_cast<uint8_t>(px[0] ^ 0x80 ^ (seed >> 24 & 0x0F));
                px[1] = static_cast<uint8_t>(255 - px[1]);
            }
    }
    return next;
}

// Encodes a picture on its first use, before the caller's timed loop starts, and keeps it until
// the program ends. The reference returned stays valid, since a std::map does not move its entries
// when others are added.
const Picture& Get(bool desktop) {
    static std::map<bool, Picture> cache;
    auto it = cache.find(desktop);
    if (it != cache.end()) return it->second;
    Picture p;
    p.image = desktop ? DesktopImage(kWidth, kHeight, 7) : PhotoImage(kWidth, kHeight, 7);
    // Slot 0 is 4:4:4 and slot 1 is 4:2:0, so that is420 can serve as the index later.
    for (int s = 0; s < 2; ++s) {
        Options o;
        o.sampling = s ? Sampling::k420 : Sampling::k444;
        o.lumaLevel = o.chromaLevel = kLevel;
        o.useVq = false;
        p.frame[s] = EncodeFrame(p.image, o);
        const RgbImage next = Changed(p.image);
        // Set after the full frame is encoded, which must not depend on an earlier picture. The
        // options are new for each sampling, so it does not carry over to the next full frame.
        o.previous = &p.image;
        p.partial[s] = EncodeFrame(next, o);
    }
    return cache.emplace(desktop, std::move(p)).first->second;
}

// Times one payload, decoded again and again into the same frame. A partial update goes onto a
// zeroed frame with no full frame before it, as the time is what counts here and not the picture.
void Ours(benchmark::State& state, bool desktop, bool is420, bool partial) {
    const Picture& p = Get(desktop);
    const std::vector<uint8_t>& payload = partial ? p.partial[is420] : p.frame[is420];
    // The payload has to fit in kPayloadBufferSize, since std::copy does not check where the
    // destination ends.
    std::vector<uint8_t> buffer(kPayloadBufferSize);
    std::copy(payload.begin(), payload.end(), buffer.begin());
    // 1088 is 1080 rounded up to whole 16-row macroblocks (68 x 16).
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 1088 * 4);
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    ast2100 decoder(buffer.data(), FrameBuffer(frame.data(), frame.size()));
    for (auto _ : state) {
        // Both structs are built again for each decode, so that nothing a decode writes into them
        // reaches the next one.
        UpdateBlocks_t updates{0, blocks.data()};
        ASTDecodeInfo info{87, 0, 0, kWidth, kHeight, 0, 0, 0};
        const int r = decoder.decode(info, updates, static_cast<uint32_t>(payload.size()));
        // A run marked with an error is dropped by MedianReporter, so a decode that gave up early
        // does not enter the ratio as a fast one.
        if (r != 1) state.SkipWithError("frame not decoded");
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["payload_KiB"] = static_cast<double>(payload.size()) / 1024.0;
    // Items are pixels of the whole frame, 2073600 of them, for a partial update as well.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// One like-for-like case: a picture at a size, a sampling and a level.
struct Case {
    int width;
    int height;
    bool desktop;
    bool is420;
    int level;
    // A tuple of references into this Case, so it must not outlive it. Its order is also the order
    // of the printed results: by width and height, photo before desktop, 4:4:4 before 4:2:0, then
    // by level.
    auto key() const { return std::tie(width, height, desktop, is420, level); }
    bool operator<(const Case& o) const { return key() < o.key(); }
    // Leaves the size out; the caller puts SizeName in front where the name has to be unique.
    std::string name() const {
        return std::string(desktop ? "desktop/" : "photo/") + (is420 ? "420" : "444") + "/L" + std::to_string(level);
    }
};

struct Streams {
    std::vector<uint8_t> ours;  // AST2100 payload of the units
    std::vector<uint8_t> jpeg;  // the same units as baseline JPEG
    int jpegHeight = 0;         // rounded up to whole macroblocks
};

// Streams are cached by case and pictures by size and kind, so the 24 cases of one picture (two
// samplings, twelve levels) share a single image.
const Streams& StreamsOf(const Case& c) {
    static std::map<Case, Streams> cache;
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    static std::map<std::tuple<int, int, bool>, RgbImage> images;
    auto image = images.find({c.width, c.height, c.desktop});
    if (image == images.end()) {
        image = images
                    .emplace(std::tuple{c.width, c.height, c.desktop},
                             c.desktop ? DesktopImage(c.width, c.height, 7) : PhotoImage(c.width, c.height, 7))
                    .first;
    }
    const Sampling sampling = c.is420 ? Sampling::k420 : Sampling::k444;
    const int block = c.is420 ? 16 : 8;
    // The units are made once and given to both writers, which is what makes the comparison like
    // for like: neither decoder gets other coefficients than its rival.
    const std::vector<Coefficients> units = ImageUnits(image->second, sampling, c.level, c.level);
    Streams st;
    st.ours = EncodeCoefficients(sampling, c.level, c.level, units);
    // With 16-row macroblocks 1080 becomes 1088, while 2160 stays as it is; with 8-row ones 1080
    // is already whole (135 x 8).
    st.jpegHeight = (c.height + block - 1) / block * block;
    // The tables must be those of the level the units were made at, or the reference would scale
    // the coefficients differently.
    st.jpeg = libjpeg_support::WriteCoefficients(c.width, st.jpegHeight, sampling, jpeg_tables::kBaseLuminance[c.level],
                                                 jpeg_tables::kBaseChrominance[c.level], units);
    return cache.emplace(c, std::move(st)).first->second;
}

// Best times of one case, in ms: ours at the best level, at SSE2 (0 when not
// run), the reference. Each iteration decodes with all of them one after the
// other, so that they share whatever load the machine has.
struct Best {
    // Larger than any real time, so the first measurement replaces it.
    double ours = 1e30;
    double sse2 = 0;
    double reference = 1e30;
};
std::map<Case, Best>& Results() {
    static std::map<Case, Best> results;
    return results;
}

// The benchmark library may call this several times for one case, to find an iteration count or
// for repetitions. The best times live in Results(), so they carry over from call to call.
void Paired(benchmark::State& state, Case c, bool withSse2) {
    const Streams& st = StreamsOf(c);
    // A stream may be longer than kPayloadBufferSize, so the buffer grows to hold it.
    std::vector<uint8_t> buffer(std::max<size_t>(kPayloadBufferSize, st.ours.size()));
    std::copy(st.ours.begin(), st.ours.end(), buffer.begin());
    // Rounded up to 16 rows for either sampling, so it also holds the jpegHeight rows that the
    // reference writes.
    std::vector<uint8_t> frame(static_cast<size_t>(c.width) * ((c.height + 15) / 16 * 16) * 4);
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    ast2100 decoder(buffer.data(), FrameBuffer(frame.data(), frame.size()));
    tjhandle h = tjInitDecompress();
    // 4:4:4 has no chroma to upsample, so the flag matters in 4:2:0 alone.
    const int flags = c.is420 ? TJFLAG_FASTUPSAMPLE : 0;
    Best& best = Results()[c];
    // From "not run" to a start value that std::min can lower. The test for 0 keeps the best of an
    // earlier call.
    if (withSse2 && best.sse2 == 0) best.sse2 = 1e30;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // Sets the level before each decode, as the two levels alternate within an iteration. That and
    // the setup of the structs stay outside the measured time.
    auto ours = [&](simd_paths::Level level) {
        simd_paths::SetLevel(level);
        UpdateBlocks_t updates{0, blocks.data()};
        ASTDecodeInfo info{87, 0, 0, static_cast<int16_t>(c.width), static_cast<int16_t>(c.height), 0, 0, 0};
        const auto start = Clock::now();
        const int r = decoder.decode(info, updates, static_cast<uint32_t>(st.ours.size()));
        const double took = ms(Clock::now() - start);
        if (r != 1) state.SkipWithError("frame not decoded");
        benchmark::DoNotOptimize(frame.data());
        return took;
    };
    for (auto _ : state) {
        best.ours = std::min(best.ours, ours(simd_paths::Supported()));
        if (withSse2) best.sse2 = std::min(best.sse2, ours(simd_paths::Level::kSse2));
        const auto start = Clock::now();
        if (tjDecompress2(h, st.jpeg.data(), static_cast<unsigned long>(st.jpeg.size()), frame.data(), c.width,
                          c.width * 4, st.jpegHeight, TJPF_BGRX, flags) != 0)
            state.SkipWithError("tjDecompress2 failed");
        best.reference = std::min(best.reference, ms(Clock::now() - start));
        benchmark::DoNotOptimize(frame.data());
    }
    // The last decode may have been at SSE2, and Ours sets no level itself: without this it would
    // run at whatever was left here.
    simd_paths::SetLevel(simd_paths::Supported());
    tjDestroy(h);
    // The library's own time for this case covers all the decodes of an iteration together, so the
    // separate times are given as counters.
    state.counters["ours_ms"] = best.ours;
    state.counters["tj_ms"] = best.reference;
    state.counters["payload_KiB"] = static_cast<double>(st.ours.size()) / 1024.0;
}

std::string SizeName(const Case& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }

}  // namespace

int main(int argc, char** argv) {
    const char* pictures[] = {"photo", "desktop"};
    const char* samplings[] = {"444", "420"};
    const simd_paths::Level best = simd_paths::Supported();
    for (int d = 0; d < 2; ++d)
        for (int s = 0; s < 2; ++s) {
            const std::string name = std::string(pictures[d]) + "/" + samplings[s];
            // The lookup of the partial ratio after the run builds these same names again; change
            // both together.
            benchmark::RegisterBenchmark(("ast2100/" + name).c_str(), Ours, d == 1, s == 1, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("ast2100_partial/" + name).c_str(), Ours, d == 1, s == 1, true)
                ->Unit(benchmark::kMillisecond);
        }
    // Like for like, every level: ours at the best level (and at SSE2 in full
    // HD, where the best is above it), the reference on the same units.
    std::vector<Case> cases;
    // Two sizes, two pictures, two samplings and twelve levels: 96 cases.
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int d = 0; d < 2; ++d)
            for (int s = 0; s < 2; ++s)
                for (int level = 0; level <= 11; ++level) cases.push_back({w, h, d == 1, s == 1, level});
    // If SSE2 is already the best level, a second run at it would measure the same thing twice.
    const bool sse2Below = best > simd_paths::Level::kSse2;
    for (const Case& c : cases) {
        const std::string name = SizeName(c) + "/" + c.name();
        benchmark::RegisterBenchmark(("L/" + name).c_str(), Paired, c, c.width == 1920 && sse2Below)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    }
    benchmark::Initialize(&argc, argv);
    PrintVectorLevel();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nast2100 time / tjDecompress2 time on the same coefficients (4:2:0: plain upsampling), best of each\n");
    // Holds just the cases that ran, so a filter on the command line shortens both lists.
    for (const auto& [c, b] : Results()) {
        std::printf("  %-32s %7.3f ms / %7.3f ms = %.3f", (SizeName(c) + "/" + c.name()).c_str(), b.ours, b.reference,
                    b.ours / b.reference);
        if (b.sse2 > 0) std::printf("   SSE2 %.3f", b.sse2 / b.reference);
        std::printf("\n");
    }
    for (const auto& [c, b] : Results()) {
        const std::string goal = c.width == 1920 ? "1 ast2100 (87) / tjDecompress2" : "1 ast2100 (87) 4K / tjDecompress2";
        // 0.8 asks for at most four fifths of the reference's time, while the SSE2 goal below asks
        // only not to be slower. PrintGoal prints ratio and limit and does not judge them.
        PrintGoal(goal, c.name(), b.ours / b.reference, 0.8);
        if (b.sse2 > 0) PrintGoal("1 ast2100 (87) SSE2 / tjDecompress2", c.name(), b.sse2 / b.reference, 1.0);
    }
    std::printf("\nast2100 partial update (%.0f%% of the blocks, positioned) / full frame\n", kChangedShare * 100);
    for (const char* pic : pictures)
        for (const char* s : samplings) {
            const std::string name = std::string(pic) + "/" + s;
            auto part = reporter.results.find("ast2100_partial/" + name);
            auto full = reporter.results.find("ast2100/" + name);
            // A filter or a failed run can leave either one out, and the ratio needs both.
            if (part != reporter.results.end() && full != reporter.results.end()) {
                const double ratio = part->second.seconds / full->second.seconds;
                std::printf("  %-12s %.3f\n", name.c_str(), ratio);
                // If the time followed the changed blocks alone, 5% of them would give 0.05; the
                // limit allows twice that.
                PrintGoal("5 ast2100 partial / full frame", name, ratio, 0.10);
            }
        }
    benchmark::Shutdown();
    return 0;
}
