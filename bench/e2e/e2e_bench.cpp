// The viewer as a person runs it, headless: `java ... zelva.movani.viewer.Main
// --screenshot FILE --frames N` through the real JNI library, against
// movani-sim on loopback serving 1920 x 1080 AST2100 4:2:0 full frames (every
// block a JPEG macroblock) from a cycle encoded beforehand, so that the
// simulator's encoder is out of the way. The simulator says when it has sent
// the last frame of the warm-up and the last timed one (--mark-frames); the
// time between the two marks is that of N frames without the JVM's start,
// the login, the first compilations or the screenshot at the end, and the CPU
// time of each child over the same span is read from /proc. The viewer's exit
// status comes from wait4. The library's decoder alone on the same picture,
// in this process, is the baseline that shows what the rest of a frame costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../GoalLine.h"
#include "../MedianReporter.h"
#include "ChildProcess.h"
#include "decoder/RMDecoder.h"
#include "sim/SyntheticPicture.h"
#include "sim/VideoEncoder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kSize = "1920x1080";
// The pictures and quantisation level of the decoder's own benchmark.
constexpr const char* kForm = "420,level=4,novq";
constexpr int kCycle = 8;
constexpr int kWarmUpFrames = 120;
constexpr int kTimedFrames = 600;
constexpr int kTailFrames = 30;
constexpr double kGoalFramesPerSecond = 200;
// Far more than a run takes: a simulator left behind ends by itself.
constexpr const char* kSimLifetimeSeconds = "600";
constexpr const char* kPassword = "bench";

struct Span {
    double wallSeconds = 0;
    double viewerCpuSeconds = 0;
    double simCpuSeconds = 0;
    std::string error;
};

std::string ScreenshotPath() {
    return (std::filesystem::temp_directory_path() / ("movani_e2e_" + std::to_string(getpid()) + ".png")).string();
}

// Waits for the simulator's "FRAMES n" line for `frames`.
bool AwaitMark(ChildProcess& sim, int frames) {
    std::string line;
    long n = 0;
    while (sim.readLine(line))
        if (std::sscanf(line.c_str(), "FRAMES %ld", &n) == 1 && n >= frames) return n == frames;
    return false;
}

// One viewer against one simulator; the span from the end of the warm-up to
// the end of the timed frames.
Span Run(const std::string& picture) {
    Span span;
    ChildProcess sim;
    // Marks every warm-up's worth of frames: the timed count is a multiple of it.
    static_assert(kTimedFrames % kWarmUpFrames == 0);
    if (!sim.start({MOVANI_SIM_EXE, "--port", "0", "--once", "--encoding", "ast2100", "--form", kForm, "--synthetic",
                    picture, "--size", kSize, "--frame-cycle", std::to_string(kCycle), "--mark-frames",
                    std::to_string(kWarmUpFrames), "--exit-after-seconds", kSimLifetimeSeconds},
                   {std::string("MOVANI_SIM_PASSWORD=") + kPassword})) {
        span.error = "cannot start movani-sim";
        return span;
    }
    std::string line;
    int port = 0;
    if (!sim.readLine(line) || std::sscanf(line.c_str(), "PORT %d", &port) != 1) {
        span.error = "movani-sim did not say its port";
        return span;
    }
    const std::string shot = ScreenshotPath();
    // A few frames past the timed ones, so the viewer is still at full pace at the second mark.
    const int frames = kWarmUpFrames + kTimedFrames + kTailFrames;
    ChildProcess viewer;
    if (!viewer.start({MOVANI_JAVA, std::string("-Djava.library.path=") + MOVANI_LIB_DIR, "-cp", MOVANI_JAR,
                       "zelva.movani.viewer.Main", "--host", "127.0.0.1", "--port", std::to_string(port), "--user",
                       "admin", "--screenshot", shot, "--frames", std::to_string(frames)},
                      {std::string("MOVANI_PASSWORD=") + kPassword})) {
        span.error = "cannot start the viewer";
        return span;
    }
    if (!AwaitMark(sim, kWarmUpFrames)) {
        span.error = "the warm-up frames were not all sent";
        return span;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double viewer0 = viewer.cpuSecondsNow(), sim0 = sim.cpuSecondsNow();
    if (!AwaitMark(sim, kWarmUpFrames + kTimedFrames)) {
        span.error = "the timed frames were not all sent";
        return span;
    }
    span.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    span.viewerCpuSeconds = viewer.cpuSecondsNow() - viewer0;
    span.simCpuSeconds = sim.cpuSecondsNow() - sim0;
    if (viewer0 < 0 || sim0 < 0) span.error = "cannot read the CPU time of the children";
    std::vector<std::string> lines;
    const ChildProcess::Cost cost = viewer.finish(&lines);
    sim.finish();
    std::filesystem::remove(shot);
    bool counted = false;
    for (const std::string& l : lines) counted |= l.rfind(std::to_string(frames) + " frames in ", 0) == 0;
    if (cost.status != 0 || !counted) span.error = "the viewer did not show " + std::to_string(frames) + " frames";
    return span;
}

void EndToEnd(benchmark::State& state, const std::string& picture) {
    double viewerCpu = 0, simCpu = 0, wall = 0;
    for (auto _ : state) {
        const Span s = Run(picture);
        if (!s.error.empty()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        state.SetIterationTime(s.wallSeconds / kTimedFrames);
        wall += s.wallSeconds / kTimedFrames;
        viewerCpu += s.viewerCpuSeconds / kTimedFrames;
        simCpu += s.simCpuSeconds / kTimedFrames;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fps"] = n / wall;
    state.counters["viewer_cpu_ms"] = viewerCpu / n * 1e3;
    state.counters["sim_cpu_ms"] = simCpu / n * 1e3;
    // Cores the viewer kept busy: about 1 when its frame thread does it all.
    state.counters["viewer_cores"] = viewerCpu / wall;
}

// The same full frame through the library's decoder factory, as the screen decodes it.
void DecodeOnly(benchmark::State& state, const std::string& picture) {
    std::string error;
    std::unique_ptr<sim::VideoEncoder> encoder = sim::MakeEncoder("ast2100", kForm, error);
    sim::Picture p;
    if (!encoder || !sim::MakeSyntheticPicture(picture, kWidth, kHeight, p, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<uint8_t> payload = encoder->encode(p, nullptr).payload;
    std::vector<unsigned char> buffer(kPayloadBufferSize);
    std::copy(payload.begin(), payload.end(), buffer.begin());
    const sim::FrameLayout layout = encoder->layout(kWidth, kHeight);
    std::vector<unsigned char> frame(layout.bytes());
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    Decodeinfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.encoding = encoder->encoding();
    // The factory keeps one decoder for the process; this one is ours for
    // this run only, and its end clears the factory's handle.
    std::unique_ptr<RMDecoder> decoder(RMDecoder::GetDecoder(info, buffer.data(), frame.data(), frame.size()));
    if (!decoder) {
        state.SkipWithError("no decoder");
        return;
    }
    decoder->info = info;
    for (auto _ : state) {
        decoder->payloadLength = static_cast<uint32_t>(payload.size());
        UpdateBlocks_t updates{0, blocks.data()};
        benchmark::DoNotOptimize(decoder->Decode(updates));
        benchmark::ClobberMemory();
    }
    state.counters["payload_KiB"] = static_cast<double>(payload.size()) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* pictures[] = {"photo", "desktop"};
    for (const char* pic : pictures) {
        benchmark::RegisterBenchmark((std::string("decode_only/") + pic + "/420").c_str(), DecodeOnly, pic)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("end_to_end/") + pic + "/420").c_str(), EndToEnd, pic)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nend to end, %d frames after %d of warm-up, 1920x1080 ast2100 4:2:0 (%s)\n", kTimedFrames,
                kWarmUpFrames, kForm);
    for (const char* pic : pictures) {
        const std::string name = std::string(pic) + "/420";
        auto e2e = reporter.results.find("end_to_end/" + name);
        if (e2e == reporter.results.end()) continue;
        const MedianReporter::Result& r = e2e->second;
        auto dec = reporter.results.find("decode_only/" + name);
        std::printf("  %-12s %6.1f frames/s, %.2f ms a frame, viewer CPU %.2f ms a frame (%.2f cores), sim CPU %.2f ms",
                    name.c_str(), 1.0 / r.seconds, r.seconds * 1e3, r.counters.at("viewer_cpu_ms"),
                    r.counters.at("viewer_cores"), r.counters.at("sim_cpu_ms"));
        if (dec != reporter.results.end()) std::printf(", decode alone %.2f ms", dec->second.seconds * 1e3);
        std::printf("\n");
        PrintGoal("5 end to end, frame time / (1/200 s)", std::string(pic) + " 4:2:0 1920x1080",
                  r.seconds * kGoalFramesPerSecond, 1.0);
    }
    benchmark::Shutdown();
    return 0;
}
