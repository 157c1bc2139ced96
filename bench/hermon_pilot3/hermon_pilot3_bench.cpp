// Full-screen 1920 x 1080 decoding of every Hermon and Pilot3 form, against
// the write floor of the same frame (WriteFloor.h), sampled around every
// case of the run; the ratios are printed last. The floor is the best of its
// samples, so the goal compares each case's best decode with it; the median
// (with --benchmark_repetitions) is shown beside.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../BestDecode.h"
#include "../GoalLine.h"
#include "../WriteFloor.h"
#include "decoder/hermon/HermonVideoDecoder.h"
#include "decoder/SimdPaths.h"
#include "decoder/pilot3/Pilot3VideoDecoder.h"
#include "encoders/hermon/HermonEncoder.h"
#include "encoders/pilot3/Pilot3Encoder.h"

namespace {
constexpr size_t kWidth = 1920;
constexpr size_t kHeight = 1080;
constexpr size_t kFrameBytes = kWidth * kHeight * 4;

WriteFloor& Floor() {
    static WriteFloor floor(kFrameBytes);
    return floor;
}

// A desktop: flat background and windows, title bars, lines of text-like
// marks and a photo-like gradient, in a few dozen colours.
RgbImage Desktop() {
    RgbImage image(kWidth, kHeight);
    for (size_t y = 0; y < kHeight; ++y) {
        for (size_t x = 0; x < kWidth; ++x) {
            uint32_t rgb = 0x204060;
            if (x >= 100 && x < 1100 && y >= 80 && y < 800) {
                rgb = y < 110 ? 0x3060C0 : 0xF0F0F0;
                if (y >= 130 && (y - 130) % 20 < 12 && x >= 120 && x < 1000 && ((x * 7 + y / 20 * 13) % 11) < 4) {
                    rgb = 0x101010;
                }
            }
            if (x >= 1200 && x < 1800 && y >= 200 && y < 700) {
                rgb = MakeRgb((x - 1200) * 255 / 600, (y - 200) * 255 / 500, 128) & 0xF0F0F0;
            }
            image.set(x, y, rgb);
        }
    }
    return image;
}

struct Fixture {
    std::vector<uint8_t> payload = std::vector<uint8_t>(kPayloadBufferSize);
    std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes);
    std::vector<UpdateBlock> blocks = std::vector<UpdateBlock>(kUpdateBlockCapacity);
};

Fixture& Buffers() {
    static Fixture fixture;
    return fixture;
}

Decodeinfo Screen(int32_t encodingNumber) {
    Decodeinfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.encoding = encodingNumber;
    return info;
}

void DecodeLoop(benchmark::State& state, RMDecoder& decoder, const std::vector<uint8_t>& payload,
                const std::vector<uint8_t>& prelude = {}) {
    Fixture& f = Buffers();
    UpdateBlocks_t updates{0, f.blocks.data()};
    if (!prelude.empty()) {
        std::copy(prelude.begin(), prelude.end(), f.payload.begin());
        decoder.payloadLength = static_cast<uint32_t>(prelude.size());
        decoder.Decode(updates);
    }
    if (payload.size() > f.payload.size()) {
        state.SkipWithError("payload larger than the payload buffer");
        return;
    }
    std::copy(payload.begin(), payload.end(), f.payload.begin());
    decoder.payloadLength = static_cast<uint32_t>(payload.size());
    Floor().Sample();
    TimeDecodes(state, [&] {
        updates.count = 0;
        decoder.Decode(updates);
        benchmark::DoNotOptimize(f.frame.data());
    });
    Floor().Sample();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

void Hermon(benchmark::State& state, bool tiles, hermon_encoder::Depth depth) {
    const RgbImage image = Desktop();
    const auto payload = tiles ? hermon_encoder::EncodeTiles(image, depth, hermon_encoder::TilesCovering(kWidth, kHeight))
                               : hermon_encoder::EncodeFullScreen(image, depth);
    Fixture& f = Buffers();
    HermonVideoDecoder decoder(Screen(encoding::kHermon), f.payload.data(), f.frame.data(), f.frame.size());
    DecodeLoop(state, decoder, payload.payload);
}

void Pilot3(benchmark::State& state, const std::function<pilot3_encoder::Encoded(const RgbImage&)>& encode,
            bool keptPalette = false) {
    using namespace pilot3_encoder;
    const RgbImage image = Desktop();
    const Palette palette = MakePalette(image, 256);
    Fixture& f = Buffers();
    Pilot3VideoDecoder decoder(Screen(encoding::kPilot3), f.payload.data(), f.frame.data(), f.frame.size());
    DecodeLoop(state, decoder, encode(image).payload, keptPalette ? EncodeIndex8(image, palette).payload : std::vector<uint8_t>{});
}

// A case at a vector form below the default one, to compare the forms in the
// same run: the plane forms at AVX2 with GFNI, without AVX-512.
void AtGfniForm(benchmark::State& state, const std::function<void(benchmark::State&)>& run) {
    if (!simd_paths::Avx512Vbmi()) {
        state.SkipWithError("the default form is not AVX-512");
        return;
    }
    simd_paths::SetAvx512Vbmi(false);
    run(state);
    simd_paths::SetAvx512Vbmi(true);
}

void RegisterAll() {
    using namespace pilot3_encoder;
    using hermon_encoder::Depth;
    RegisterCase("hermon/full8", [](benchmark::State& s) { Hermon(s, false, Depth::k8Bit); });
    RegisterCase("hermon/full16", [](benchmark::State& s) { Hermon(s, false, Depth::k16Bit); });
    RegisterCase("hermon/tiles8", [](benchmark::State& s) { Hermon(s, true, Depth::k8Bit); });
    RegisterCase("hermon/tiles16", [](benchmark::State& s) { Hermon(s, true, Depth::k16Bit); });
    // The plane forms, and again at the GFNI form where AVX-512 is the default.
    const std::pair<std::string, std::function<pilot3_encoder::Encoded(const RgbImage&)>> planeForms[] = {
        {"pilot3/planes32", [](const RgbImage& i) { return EncodePlanes(i, 32); }},
        {"pilot3/planes16", [](const RgbImage& i) { return EncodePlanes(i, 16); }},
        {"pilot3/tile_planes32", [](const RgbImage& i) { return EncodeTilePlanes(i, 32, TilesCovering(kWidth, kHeight)); }},
        {"pilot3/tile_planes16", [](const RgbImage& i) { return EncodeTilePlanes(i, 16, TilesCovering(kWidth, kHeight)); }},
    };
    for (const auto& [name, encode] : planeForms) {
        RegisterCase(name, [encode](benchmark::State& s) { Pilot3(s, encode); });
    }
    RegisterCase("pilot3/index8", [](benchmark::State& s) {
        Pilot3(s, [](const RgbImage& i) { return EncodeIndex8(i, MakePalette(i, 256)); });
    });
    RegisterCase("pilot3/index4_palette", [](benchmark::State& s) {
        Pilot3(s, [](const RgbImage& i) { return EncodeIndex4(i, MakePalette(i, 16), true); });
    });
    RegisterCase("pilot3/index4_kept", [](benchmark::State& s) {
        Pilot3(s, [](const RgbImage& i) { return EncodeIndex4(i, MakePalette(i, 256), false); }, true);
    });
    RegisterCase("pilot3/text", [](benchmark::State& s) {
        Pilot3(s, [](const RgbImage& i) {
            auto text = TextFromImage(i);
            return EncodeText(text ? *text : TextScreen{}, kWidth, kHeight);
        });
    });
    for (const auto& [name, encode] : planeForms) {
        if (!simd_paths::Avx512Vbmi()) break;
        RegisterCase(name + "@gfni", [encode](benchmark::State& s) {
            AtGfniForm(s, [&](benchmark::State& st) { Pilot3(st, encode); });
        });
    }
    RegisterCase("pilot3/tile_index8", [](benchmark::State& s) {
        Pilot3(s, [](const RgbImage& i) { return EncodeTileIndex8(i, MakePalette(i, 256), true, TilesCovering(kWidth, kHeight)); });
    });
}

// Keeps each benchmark's time so that the ratios to the baseline can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark, else its one run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
                times_[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        if (times_.empty()) return;  // nothing ran (a listing, or a filter that took none)
        const double floor = Floor().Best();
        std::printf("\nratio to the write floor of %zu bytes (%.3f ms; run-length and plane forms at most 6, the others 3),"
                    " best decode and median:\n",
                    kFrameBytes, floor / 1e6);
        for (const auto& [name, time] : times_) {
            std::printf("  %-24s %6.2f %6.2f\n", name.c_str(), Best(name) / floor, time / floor);
        }
        for (const auto& [name, time] : times_) {
            // The comparison cases of a lower vector form have no goal.
            if (name.find('@') != std::string::npos) continue;
            // The compressed forms: Pilot3's bit planes.
            const bool compressed = name.find("planes") != std::string::npos;
            PrintGoal("2 hermon/pilot3 / write floor", name, Best(name) / floor, compressed ? 6.0 : 3.0);
        }
        std::fflush(stdout);
    }

private:
    // In ns, as the reported times.
    static double Best(const std::string& name) { return BestDecodes()[name] * 1e6; }

    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PrintVectorLevel();
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
