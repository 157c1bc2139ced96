// A desktop-like and a photo-like frame, 1920 x 1080 and 3840 x 2160, at every
// quality level 0 to 7: this decoder on its own stream, and the reference
// codec's tjDecompress2 on a baseline JPEG of exactly the same quantised
// coefficients (4:2:0, the format's only sampling, same tables), both into
// 32-bit pixels. The reference runs with its plain upsampling (this format
// repeats chroma too), which the goal compares with; and, for the record,
// with its defaults and with its fast IDCT as well. The ratios are printed
// after the runs.
#include <benchmark/benchmark.h>

#include "../GoalLine.h"
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../WriteFloor.h"
#include "JpegFromCoefficients.h"
#include "decoder/aspeed/ast_jpeg.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"
#include "encoders/ast2100/SyntheticImages.h"

namespace enc = aspeed_jpeg_enc;

namespace {

struct Size {
    int width;
    int height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};
constexpr int kLevels = 8;

struct Inputs {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> jpeg;
};

constexpr const char* kPictures[] = {"desktop", "photo"};

Inputs MakeInputs(int picture, Size size, int level) {
    Inputs in;
    enc::FrameParams params;
    params.levelA = static_cast<uint8_t>(level);
    params.levelB = static_cast<uint8_t>(level);
    std::vector<uint8_t> rgb = picture == 0 ? enc::SyntheticDesktop(size.width, size.height, 1)
                                            : ast2100_encoder::PhotoImage(size.width, size.height, 7).rgb;
    std::vector<enc::Macroblock> mbs = enc::MacroblocksFromRgb(rgb, size.width, size.height, params, enc::kCurrent01);
    in.payload = enc::EncodeFrame(params, mbs);
    in.jpeg = astjpeg_test::JpegFromCoefficients(mbs, size.width, size.height, enc::SlotQuant(params, 0),
                                                 enc::SlotQuant(params, 1));
    return in;
}

const Inputs& GetInputs(int picture, Size size, int level) {
    static std::map<std::tuple<int, int, int>, Inputs> cache;
    const auto key = std::tuple{picture, size.width, level};
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, MakeInputs(picture, size, level)).first;
    return it->second;
}

// Best times of one case, in ms: ours and each reference run. Each iteration
// decodes with all of them one after the other, so that they share whatever
// load the machine has.
struct Best {
    double ours = 1e30;
    double reference[3] = {1e30, 1e30, 1e30};
};
std::map<std::string, Best>& Results() {
    static std::map<std::string, Best> results;
    return results;
}

constexpr int kReferenceFlags[] = {TJFLAG_FASTUPSAMPLE, 0, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE};
constexpr const char* kReferenceNames[] = {"plain upsampling", "defaults", "fast IDCT, plain upsampling"};

void Paired(benchmark::State& state, int picture, Size size, int level, std::string name, int references) {
    const Inputs& in = GetInputs(picture, size, level);
    if (in.jpeg.empty()) {
        state.SkipWithError("no reference JPEG");
        return;
    }
    std::vector<uint8_t> frame(size_t(size.width) * ((size.height + 15) / 16 * 16) * 4);
    ast_jpeg decoder(in.payload.data(), FrameBuffer(frame.data(), frame.size()));
    ASTDecodeInfo info;
    info.decoderId = 88;
    info.width = static_cast<int16_t>(size.width);
    info.height = static_cast<int16_t>(size.height);
    UpdateBlocks_t updates;
    tjhandle handle = tjInitDecompress();
    Best& best = Results()[name];
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        auto start = Clock::now();
        decoder.decode(info, updates, uint32_t(in.payload.size()));
        best.ours = std::min(best.ours, ms(Clock::now() - start));
        benchmark::DoNotOptimize(frame.data());
        for (int r = 0; r < references; ++r) {
            start = Clock::now();
            if (tjDecompress2(handle, in.jpeg.data(), static_cast<unsigned long>(in.jpeg.size()), frame.data(),
                              size.width, size.width * 4, size.height, TJPF_BGRX, kReferenceFlags[r]) != 0) {
                state.SkipWithError(tjGetErrorStr2(handle));
                break;
            }
            best.reference[r] = std::min(best.reference[r], ms(Clock::now() - start));
            benchmark::DoNotOptimize(frame.data());
        }
    }
    tjDestroy(handle);
    state.counters["ours_ms"] = best.ours;
    state.counters["tj_ms"] = best.reference[0];
    state.counters["payload_bytes"] = double(in.payload.size());
}

std::string CaseName(int picture, Size size, int level) {
    return size.name() + "/" + kPictures[picture] + "/L" + std::to_string(level);
}

void Register() {
    for (const Size size : kSizes)
        for (int p = 0; p < 2; ++p)
            for (int level = 0; level < kLevels; ++level) {
                const std::string name = CaseName(p, size, level);
                // The other two reference runs in full HD only, for the record.
                benchmark::RegisterBenchmark(("BM_AspeedJpeg/" + name).c_str(), Paired, p, size, level, name,
                                             size.width == 1920 ? 3 : 1)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.3);
            }
}

void PrintRatios() {
    for (const auto& [name, b] : Results()) {
        std::printf("%-28s ours %7.3f ms", name.c_str(), b.ours);
        for (int r = 0; r < 3; ++r)
            if (b.reference[r] < 1e30) std::printf(", / %s %.3f", kReferenceNames[r], b.ours / b.reference[r]);
        std::printf("\n");
    }
    for (const Size size : kSizes)
        for (int p = 0; p < 2; ++p)
            for (int level = 0; level < kLevels; ++level) {
                auto it = Results().find(CaseName(p, size, level));
                if (it == Results().end()) continue;
                const std::string goal = size.width == 1920 ? "1 aspeed_jpeg (88) / tjDecompress2"
                                                            : "1 aspeed_jpeg (88) 4K / tjDecompress2";
                PrintGoal(goal, std::string(kPictures[p]) + "/420/L" + std::to_string(level),
                          it->second.ours / it->second.reference[0], 0.8);
            }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PrintVectorLevel();
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios();
    benchmark::Shutdown();
    return 0;
}
