// movani-bridge as a person runs it, between the simulated controller (in
// this process, on loopback) and a libvncclient client (in this process):
// 1920 x 1080 AST2100 4:2:0 full frames from a cycle encoded beforehand
// (--frame-cycle), answered at once for every update request, so that the
// simulator's encoder is out of the way. Measured after a warm-up: the
// client's complete updates per second with Tight JPEG and with ZRLE, the
// bridge's CPU time per client frame (from /proc) and the frames it decoded
// meanwhile; then, on a still picture that changes once at a time, the time
// from the simulator handing the changed frame to its socket to the client's
// update complete. The baseline in the same run is the bridge's own work on
// a frame: the conversion of the whole screen into the VNC frame buffer.
#include <benchmark/benchmark.h>
#include <rfb/rfbclient.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../GoalLine.h"
#include "../MedianReporter.h"
#include "../e2e/ChildProcess.h"
#include "bridge/FrameConvert.h"
#include "sim/SimServer.h"
#include "sim/StillSource.h"
#include "sim/SyntheticPicture.h"
#include "sim/VideoEncoder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kForm = "420,level=4,novq";
constexpr int kCycle = 8;
constexpr int kWarmUpFrames = 30;
constexpr int kTimedFrames = 300;
// ZRLE of a photograph is slow: the timed span ends after this at the latest.
constexpr double kTimedSecondsMax = 20;
constexpr int kLatencySamples = 40;
constexpr double kGoalFramesPerSecond = 60;
constexpr const char* kPassword = "bench";

int kTag;
void Quiet(const char*, ...) {}

// A client that counts its complete updates.
struct Client {
    rfbClient* c = nullptr;
    std::atomic<long> updates{0};
    Clock::time_point lastUpdate;

    bool connect(int port, const char* encodings, bool jpeg) {
        rfbClientLog = Quiet;
        rfbClientErr = Quiet;
        c = rfbGetClient(8, 3, 4);
        rfbClientSetClientData(c, &kTag, this);
        std::free(c->serverHost);
        c->serverHost = strdup("127.0.0.1");
        c->serverPort = port;
        c->appData.encodingsString = encodings;
        c->appData.enableJPEG = jpeg ? TRUE : FALSE;
        c->appData.qualityLevel = 8;
        c->appData.compressLevel = 1;
        c->appData.useRemoteCursor = TRUE;
        c->FinishedFrameBufferUpdate = [](rfbClient* cl) {
            auto* self = static_cast<Client*>(rfbClientGetClientData(cl, &kTag));
            self->lastUpdate = Clock::now();
            self->updates++;
        };
        if (!rfbInitClient(c, nullptr, nullptr)) {
            c = nullptr;
            return false;
        }
        return true;
    }
    // Handles messages until `updates` reaches `n`.
    bool until(long n, double seconds = 60) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (updates < n) {
            if (Clock::now() > end) return false;
            const int r = WaitForMessage(c, 100000);
            if (r < 0 || (r > 0 && !HandleRFBServerMessage(c))) return false;
        }
        return true;
    }
    uint32_t pixel(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, c->frameBuffer + (static_cast<size_t>(y) * c->width + x) * 4, 4);
        return v & 0xFFFFFF;
    }
    ~Client() {
        if (c == nullptr) return;
        std::free(c->frameBuffer);
        c->frameBuffer = nullptr;
        std::free(c->rcSource);
        std::free(c->rcMask);
        c->rcSource = c->rcMask = nullptr;
        rfbClientCleanup(c);
    }
};

struct Sim {
    sim::SimLog log;
    std::unique_ptr<sim::StillSource> source;
    std::unique_ptr<sim::SimServer> server;
    std::thread thread;
    std::atomic<long> sent{0};
    std::atomic<int64_t> lastSendNs{0};

    bool start(const sim::Picture& picture, int cycle, std::string& error) {
        sim::SimConfig config;
        config.password = kPassword;
        config.frameCycle = cycle;
        source = std::make_unique<sim::StillSource>(picture);
        auto encoder = sim::MakeEncoder("ast2100", kForm, error);
        if (!encoder) return false;
        server = std::make_unique<sim::SimServer>(config, *source, std::move(encoder), log);
        server->setFrameMark(1, [this](long n) {
            lastSendNs = Clock::now().time_since_epoch().count();
            sent = n;
        });
        if (!server->listen(0, error)) return false;
        thread = std::thread([this] { server->run(); });
        return true;
    }
    ~Sim() {
        if (server) server->stop();
        if (thread.joinable()) thread.join();
    }
};

bool StartBridge(ChildProcess& bridge, int simPort, int& port) {
    if (!bridge.start({MOVANI_BRIDGE_EXE, "--controller", "127.0.0.1:" + std::to_string(simPort), "--user", "admin",
                       "--listen", "127.0.0.1:0"},
                      {std::string("MOVANI_PASSWORD=") + kPassword}))
        return false;
    std::string line;
    return bridge.readLine(line) && std::sscanf(line.c_str(), "PORT %d", &port) == 1;
}

struct Span {
    double wallSeconds = 0;
    double bridgeCpuSeconds = 0;
    long frames = 0;   // complete updates the client got
    long decoded = 0;  // frames the simulator sent meanwhile
    std::string error;
};

Span Throughput(const std::string& picture, const char* encodings, bool jpeg) {
    Span span;
    sim::Picture p;
    if (!sim::MakeSyntheticPicture(picture, kWidth, kHeight, p, span.error)) return span;
    Sim s;
    if (!s.start(p, kCycle, span.error)) return span;
    ChildProcess bridge;
    int port = 0;
    if (!StartBridge(bridge, s.server->port(), port)) {
        span.error = "movani-bridge did not start";
        return span;
    }
    Client client;
    if (!client.connect(port, encodings, jpeg) || !client.until(kWarmUpFrames)) {
        span.error = "the client saw no frames";
        return span;
    }
    const auto t0 = Clock::now();
    const double cpu0 = bridge.cpuSecondsNow();
    const long sent0 = s.sent;
    const long updates0 = client.updates;
    client.until(updates0 + kTimedFrames, kTimedSecondsMax);
    span.frames = client.updates - updates0;
    if (span.frames < 10) {
        span.error = "fewer than 10 frames came in the timed span";
        return span;
    }
    span.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    span.bridgeCpuSeconds = bridge.cpuSecondsNow() - cpu0;
    span.decoded = s.sent - sent0;
    return span;
}

// A still picture replaced by another one at a time: from the simulator's
// send of the changed frame to the client's update that completes it.
double LatencyMs(const char* encodings, bool jpeg, std::string& error) {
    sim::Picture a, b;
    if (!sim::MakeSyntheticPicture("photo", kWidth, kHeight, a, error) ||
        !sim::MakeSyntheticPicture("desktop", kWidth, kHeight, b, error))
        return -1;
    Sim s;
    if (!s.start(a, 0, error)) return -1;
    ChildProcess bridge;
    int port = 0;
    if (!StartBridge(bridge, s.server->port(), port)) {
        error = "movani-bridge did not start";
        return -1;
    }
    Client client;
    if (!client.connect(port, encodings, jpeg) || !client.until(1)) {
        error = "the client saw no frame";
        return -1;
    }
    std::vector<double> samples;
    for (int i = 0; i < kLatencySamples; ++i) {
        // Let everything settle, then change the whole picture.
        const long before = client.updates;
        client.until(before + 1, 0.3);
        const long sentBefore = s.sent;
        const long updatesBefore = client.updates;
        s.source->replace(i % 2 == 0 ? b : a);
        // The client's updates until the one after the simulator's send.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (s.sent == sentBefore && Clock::now() < end) client.until(client.updates + 1, 0.02);
        const int64_t sentAt = s.lastSendNs;
        // The change is complete with the last update of the burst that
        // follows the send.
        long seen = client.updates;
        bool complete = false;
        while (!complete && Clock::now() < end) {
            if (!client.until(seen + 1, 1)) break;
            seen = client.updates;
            if (client.lastUpdate.time_since_epoch().count() < sentAt) continue;
            // The change is all there once 30 ms pass without another update.
            while (client.until(seen + 1, 0.03)) seen = client.updates;
            complete = true;
        }
        if (!complete) continue;
        if (client.updates == updatesBefore) continue;
        samples.push_back((client.lastUpdate.time_since_epoch().count() - sentAt) / 1e6);
    }
    if (samples.empty()) {
        error = "no change reached the client";
        return -1;
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void Bridge(benchmark::State& state, const std::string& picture, const char* encodings, bool jpeg) {
    double wall = 0, cpu = 0, decoded = 0, frames = 0;
    for (auto _ : state) {
        const Span s = Throughput(picture, encodings, jpeg);
        if (!s.error.empty()) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        state.SetIterationTime(s.wallSeconds / static_cast<double>(s.frames));
        frames += static_cast<double>(s.frames);
        wall += s.wallSeconds;
        cpu += s.bridgeCpuSeconds;
        decoded += static_cast<double>(s.decoded);
    }
    state.counters["client_fps"] = frames / wall;
    state.counters["bridge_cpu_ms"] = cpu / frames * 1e3;
    state.counters["bridge_cores"] = cpu / wall;
    state.counters["decoded_fps"] = decoded / wall;
}

void Latency(benchmark::State& state, const char* encodings, bool jpeg) {
    for (auto _ : state) {
        std::string error;
        const double ms = LatencyMs(encodings, jpeg, error);
        if (ms < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(ms / 1e3);
    }
}

// The bridge's own work on a full frame: the library's AST2100 frame buffer
// (blue, green, red in bytes 1..3, rows of 1920) into the VNC frame buffer.
void ConvertOnly(benchmark::State& state) {
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 1088 * 4, 0x5A);
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    const bridge::PixelLayout layout = bridge::PixelLayout::Of(bridge::kEncodingAst2100, 420);
    for (auto _ : state) {
        bridge::CopyRect(frame.data(), frame.size(), layout, kWidth, {0, 0, kWidth, kHeight}, out.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    struct Case {
        const char* name;
        const char* encodings;
        bool jpeg;
    } cases[] = {{"tight_jpeg", "tight", true}, {"zrle", "zrle", false}};
    benchmark::RegisterBenchmark("convert_only/1920x1080", ConvertOnly)->Unit(benchmark::kMillisecond);
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark((std::string("bridge/photo/") + c.name).c_str(), Bridge, "photo", c.encodings, c.jpeg)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark((std::string("latency/") + c.name).c_str(), Latency, c.encodings, c.jpeg)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nbridge, up to %d client frames (%.0f s at most) after %d of warm-up, 1920x1080 ast2100 4:2:0 (%s), "
                "photo\n", kTimedFrames, kTimedSecondsMax, kWarmUpFrames, kForm);
    const auto convert = reporter.results.find("convert_only/1920x1080");
    for (const Case& c : cases) {
        const auto b = reporter.results.find(std::string("bridge/photo/") + c.name);
        const auto l = reporter.results.find(std::string("latency/") + c.name);
        if (b == reporter.results.end()) continue;
        const MedianReporter::Result& r = b->second;
        std::printf("  %-11s %6.1f client frames/s, bridge CPU %.2f ms a client frame (%.2f cores), %.0f frames/s "
                    "decoded from the controller",
                    c.name, r.counters.at("client_fps"), r.counters.at("bridge_cpu_ms"), r.counters.at("bridge_cores"),
                    r.counters.at("decoded_fps"));
        if (l != reporter.results.end()) std::printf(", latency %.1f ms", l->second.seconds * 1e3);
        if (convert != reporter.results.end()) std::printf(", conversion of a frame %.2f ms", convert->second.seconds * 1e3);
        std::printf("\n");
        if (std::strcmp(c.name, "tight_jpeg") == 0) {
            PrintGoal("5 bridge, client frame time / (1/60 s)", "tight jpeg photo 1920x1080",
                      kGoalFramesPerSecond / r.counters.at("client_fps"), 1.0);
            PrintGoal("5 bridge, cores of the bridge", "tight jpeg photo 1920x1080", r.counters.at("bridge_cores"), 1.0);
        }
    }
    benchmark::Shutdown();
    return 0;
}
