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

#include <cstdio>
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

void AspeedJpegDecode(benchmark::State& state, int picture, Size size, int level) {
    const Inputs& in = GetInputs(picture, size, level);
    std::vector<uint8_t> frame(size_t(size.width) * ((size.height + 15) / 16 * 16) * 4);
    ast_jpeg decoder(in.payload.data(), FrameBuffer(frame.data(), frame.size()));
    ASTDecodeInfo info;
    info.decoderId = 88;
    info.width = static_cast<int16_t>(size.width);
    info.height = static_cast<int16_t>(size.height);
    UpdateBlocks_t updates;
    for (auto _ : state) {
        decoder.decode(info, updates, uint32_t(in.payload.size()));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
    state.counters["payload_bytes"] = double(in.payload.size());
}

void TurboDecode(benchmark::State& state, int picture, Size size, int level, int flags) {
    const Inputs& in = GetInputs(picture, size, level);
    if (in.jpeg.empty()) {
        state.SkipWithError("no reference JPEG");
        return;
    }
    std::vector<uint8_t> frame(size_t(size.width) * size.height * 4);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(handle, in.jpeg.data(), static_cast<unsigned long>(in.jpeg.size()), frame.data(),
                          size.width, size.width * 4, size.height, TJPF_BGRX, flags) != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    tjDestroy(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
    state.counters["payload_bytes"] = double(in.jpeg.size());
}

// Reference runs: plain upsampling (the goal's), defaults, fast IDCT and plain upsampling.
constexpr const char* kOurs = "BM_AspeedJpegDecode/";
constexpr const char* kReferences[] = {"BM_TurboJpegPlainUpsampling/", "BM_TurboJpegDecompress/",
                                       "BM_TurboJpegDecompressFast/"};
constexpr int kReferenceFlags[] = {TJFLAG_FASTUPSAMPLE, 0, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE};

std::string CaseName(int picture, Size size, int level) {
    return size.name() + "/" + kPictures[picture] + "/L" + std::to_string(level);
}

void Register() {
    for (const Size size : kSizes)
        for (int p = 0; p < 2; ++p)
            for (int level = 0; level < kLevels; ++level) {
                const std::string name = CaseName(p, size, level);
                benchmark::RegisterBenchmark((kOurs + name).c_str(), AspeedJpegDecode, p, size, level)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.1);
                // The other two reference runs in full HD only, for the record.
                for (int r = 0; r < (size.width == 1920 ? 3 : 1); ++r)
                    benchmark::RegisterBenchmark((kReferences[r] + name).c_str(), TurboDecode, p, size, level,
                                                 kReferenceFlags[r])
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(0.1);
            }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark, else its one run.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times_[name] = r.GetAdjustedRealTime();
                medians_[name] = true;
            } else if (r.run_type == Run::RT_Iteration && !medians_[name]) {
                times_[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const Size size : kSizes)
            for (int p = 0; p < 2; ++p)
                for (int level = 0; level < kLevels; ++level) {
                    const std::string name = CaseName(p, size, level);
                    auto ours = times_.find(kOurs + name);
                    if (ours == times_.end()) continue;
                    for (const char* reference : kReferences) {
                        auto ref = times_.find(reference + name);
                        if (ref != times_.end() && ref->second > 0)
                            std::printf("ratio %s / %s: %.3f\n", ours->first.c_str(), ref->first.c_str(),
                                        ours->second / ref->second);
                    }
                }
        for (const Size size : kSizes)
            for (int p = 0; p < 2; ++p)
                for (int level = 0; level < kLevels; ++level) {
                    const std::string name = CaseName(p, size, level);
                    auto ours = times_.find(kOurs + name);
                    auto ref = times_.find(kReferences[0] + name);
                    if (ours == times_.end() || ref == times_.end() || ref->second <= 0) continue;
                    const std::string goal = size.width == 1920 ? "1 aspeed_jpeg (88) / tjDecompress2"
                                                                : "1 aspeed_jpeg (88) 4K / tjDecompress2";
                    PrintGoal(goal, std::string(kPictures[p]) + "/420/L" + std::to_string(level),
                              ours->second / ref->second, 0.8);
                }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PrintVectorLevel();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
