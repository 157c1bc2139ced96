// A 1920 x 1080 desktop-like and a photo-like frame: this decoder on its own
// stream, and the reference codec's tjDecompress2 on a baseline JPEG of
// exactly the same quantised coefficients (4:2:0, same tables), both into
// 32-bit pixels.
// The reference runs twice: with its defaults (accurate IDCT, smooth
// upsampling) and with its fast IDCT and plain upsampling, which is the work
// closest to this decoder's. The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "../GoalLine.h"
#include <turbojpeg.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "JpegFromCoefficients.h"
#include "decoder/aspeed/ast_jpeg.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"
#include "encoders/ast2100/SyntheticImages.h"

namespace enc = aspeed_jpeg_enc;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPaddedHeight = (kHeight + 15) / 16 * 16;

struct Inputs {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> jpeg;
};

constexpr const char* kPictures[] = {"desktop", "photo"};

Inputs MakeInputs(int picture) {
    Inputs in;
    enc::FrameParams params;
    params.levelA = 4;
    params.levelB = 4;
    std::vector<uint8_t> rgb = picture == 0 ? enc::SyntheticDesktop(kWidth, kHeight, 1)
                                            : ast2100_encoder::PhotoImage(kWidth, kHeight, 7).rgb;
    std::vector<enc::Macroblock> mbs = enc::MacroblocksFromRgb(rgb, kWidth, kHeight, params, enc::kCurrent01);
    in.payload = enc::EncodeFrame(params, mbs);
    in.jpeg = astjpeg_test::JpegFromCoefficients(mbs, kWidth, kHeight, enc::SlotQuant(params, 0),
                                                 enc::SlotQuant(params, 1));
    return in;
}

const Inputs& GetInputs(int picture) {
    static const Inputs inputs[2] = {MakeInputs(0), MakeInputs(1)};
    return inputs[picture];
}

void AspeedJpegDecode(benchmark::State& state, int picture) {
    const Inputs& in = GetInputs(picture);
    std::vector<uint8_t> frame(size_t(kWidth) * kPaddedHeight * 4);
    ast_jpeg decoder(in.payload.data(), FrameBuffer(frame.data(), frame.size()));
    ASTDecodeInfo info;
    info.decoderId = 88;
    info.width = kWidth;
    info.height = kHeight;
    UpdateBlocks_t updates;
    for (auto _ : state) {
        decoder.decode(info, updates, uint32_t(in.payload.size()));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.counters["payload_bytes"] = double(in.payload.size());
}

void TurboDecode(benchmark::State& state, int picture, int flags) {
    const Inputs& in = GetInputs(picture);
    if (in.jpeg.empty()) {
        state.SkipWithError("no reference JPEG");
        return;
    }
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(handle, in.jpeg.data(), static_cast<unsigned long>(in.jpeg.size()), frame.data(), kWidth,
                          kWidth * 4, kHeight, TJPF_BGRX, flags) != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    tjDestroy(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.counters["payload_bytes"] = double(in.jpeg.size());
}

// Reference runs: with the codec's defaults, and with its fast IDCT and plain upsampling.
constexpr const char* kOurs = "BM_AspeedJpegDecode/";
constexpr const char* kReferences[] = {"BM_TurboJpegDecompress/", "BM_TurboJpegDecompressFast/"};

void Register() {
    for (int p = 0; p < 2; ++p) {
        benchmark::RegisterBenchmark((std::string(kOurs) + kPictures[p]).c_str(), AspeedJpegDecode, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(kReferences[0]) + kPictures[p]).c_str(), TurboDecode, p, 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(kReferences[1]) + kPictures[p]).c_str(), TurboDecode, p,
                                     TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE)
            ->Unit(benchmark::kMillisecond);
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
        for (const char* picture : kPictures) {
            auto ours = times_.find(std::string(kOurs) + picture);
            if (ours == times_.end()) continue;
            for (const char* reference : kReferences) {
                auto ref = times_.find(std::string(reference) + picture);
                if (ref != times_.end() && ref->second > 0)
                    std::printf("ratio %s / %s: %.2f\n", ours->first.c_str(), ref->first.c_str(),
                                ours->second / ref->second);
            }
            auto ref = times_.find(std::string(kReferences[0]) + picture);
            if (ref != times_.end() && ref->second > 0)
                PrintGoal("1 aspeed_jpeg (88) / tjDecompress2", std::string(picture) + " 4:2:0 1920x1080",
                          ours->second / ref->second, 1.0);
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
