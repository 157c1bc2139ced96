// A host as the library meets it: event threads call every input, control and
// recording operation at any time while the main thread connects, logs in,
// runs frames and closes, over and over, against the simulated controller.
#include "session/Session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FakeSessionHost.h"
#include "SimHarness.h"
#include "TempDir.h"
#include "platform/ConsoleLeds.h"
#include "NoConsoleLeds.h"
#include "sim/StillSource.h"

namespace {

// Fewer where the build runs under an emulator (wine, qemu-user).
#ifdef MOVANI_STRESS_CYCLES
constexpr int kCycles = MOVANI_STRESS_CYCLES;
constexpr int kTimeoutSeconds = 30;
#else
constexpr int kCycles = 1000;
constexpr int kTimeoutSeconds = 5;
#endif
constexpr int kEventThreads = 8;
// A sanitizer slows every call down; the threads keep to a pace that leaves
// the frame thread and the controller their share of a small machine.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr unsigned kPauseMicroseconds = 2000;
#else
constexpr unsigned kPauseMicroseconds = 400;
#endif
constexpr int kWidth = 64;
constexpr int kHeight = 32;


// A viewer's host, which goes with its desktop: Destory must free both on its
// own thread, never leave them to the last event thread that used them.
std::atomic<int> g_hostsFreed{0};
std::atomic<int> g_hostsFreedElsewhere{0};
std::thread::id g_mainThread;

class TrackedHost final : public FakeSessionHost {
public:
    TrackedHost() : FakeSessionHost(false) {}
    void errorHandler(int code) override {
        failed = true;
        FakeSessionHost::errorHandler(code);
    }
    std::atomic<bool> failed{false};
    ~TrackedHost() override {
        ++g_hostsFreed;
        if (std::this_thread::get_id() != g_mainThread) ++g_hostsFreedElsewhere;
    }
};

// Which form message 61 takes changes when the language answer arrives, and
// the controller reads it by the answer it sent: a host sets the language
// only once the answer is in, and so do the event threads.
std::atomic<bool> g_languageKnown{false};

bool Login(session::Session& s, int port) {
    RMConnInfo_t info{};
    std::strcpy(info.ip, "127.0.0.1");
    info.port = port;
    if (!s.KeepActive(info)) return false;
    Userinfo_t user{};
    std::memcpy(user.userName, "admin", 5);
    std::memcpy(user.passwd, "demo", 4);
    return s.CheckValidUser(user);
}

// One event thread's calls, chosen at random; every result is one the
// operation can give.
void CallSomething(session::Session& s, std::mt19937& rng, const std::string& recording, std::atomic<int>& bad) {
    const unsigned op = rng() % 30;
    auto check = [&](bool ok) {
        if (!ok) {
            ++bad;
            ADD_FAILURE() << "operation " << op << " gave a result it cannot give";
        }
    };
    const unsigned char kick[64] = {1, 2, 3};
    switch (op) {
        case 0: s.KeyboardAction(0, 4 + static_cast<int>(rng() % 40), 0, static_cast<int>(rng() % 2)); break;
        case 1: s.MouseAction(static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight), 1, 0); break;
        case 2: s.MouseAction(3, 4, 0, static_cast<int>(rng() % 5) - 2); break;
        case 3: s.GetMouseMode(); break;
        case 4: s.SetMouseMode(static_cast<int>(rng() % 3)); break;
        case 5: s.SyncMouse(); break;
        case 6: s.HotPlug(); break;
        case 7: s.ChangeLEDstate(57); break;
        case 8: check(static_cast<unsigned>(s.GetLEDstate()) <= 7); break;
        case 9: s.SetLEDstate(); break;
        case 10: s.DoCatch(static_cast<int>(rng() % 2)); break;
        case 11: s.StopCatch(); break;
        case 12:
#ifndef _WIN32
            // On Windows the loop runs the system's keyboard hook until StopCatch.
            s.CatchLoop();
#endif
            break;
        case 13: s.StartCapture(recording.c_str()); break;
        case 14: s.StopCapture(); break;
        case 15: check(!s.Load((recording + ".missing").c_str())); break;
        case 16: check(!s.Unload()); break;
        case 17: check(s.Stop()); break;
        case 18: check(s.SetReplayRecord()); break;
        case 19: s.SendPrivilegeCtrl(2, kick, sizeof kick); break;
        case 20: s.SendKeepAliveAck(); break;
        case 21: s.SetQosParameter(1, 2, 3); break;
        case 22:
        case 23:
            if (g_languageKnown) s.SetScreenUILang(1, 0);
            break;
        case 24: s.Refresh(); break;
        case 25: s.ChangeScreenInfo(static_cast<int>(rng() % 12), 0); break;
        case 26: s.GetScreenLevel(); s.GetScreenMode(); break;
        case 27: s.GetFPS(); s.GetPlatVer(); break;
        case 28: s.LoggedIn(); s.HasConnection(); break;
        case 29: s.UpdateInfo(); break;
    }
}

}  // namespace

TEST(SessionStress, EventThreadsCallEverythingWhileTheViewerComesAndGoes) {
    NoConsoleLeds console;
    platform::ConsoleLeds* previous = platform::SetConsoleLeds(&console);
    std::string error;
    auto encoder = sim::MakeEncoder("hermon", "", error);
    ASSERT_TRUE(encoder) << error;
    const sim::FrameLayout layout = encoder->layout(kWidth, kHeight);
    sim::StillSource source{sim::Picture(kWidth, kHeight, 0x336699)};
    sim::SimConfig config;
    // Every request is answered at once, full or incremental.
    config.frameCycle = 2;
    // The long language reply: the short one makes the controller pause, and
    // the second value of message 61 is sent only after it.
    config.longLanguage = true;
    SimHarness sim(config, source, std::move(encoder));
    ASSERT_TRUE(sim.listening);

    TempDir dir;
    std::vector<uint8_t> frame(layout.bytes()), cursor(20 + 64 * 64 * 4);
    session::Session s(kTimeoutSeconds);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> events;
    for (int t = 0; t < kEventThreads; ++t) {
        events.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t + 1));
            const std::string recording = dir.file("events" + std::to_string(t) + ".rec");
            // At a pace a person's events and a viewer's timers could reach:
            // the controller must keep up to answer the logins in time.
            while (!done.load()) {
                CallSomething(s, rng, recording, bad);
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % kPauseMicroseconds));
            }
        });
    }

    int loginsFailed = 0;
    int short_ = 0;
    int notFreed = 0;
    int viewers = 0;
    g_mainThread = std::this_thread::get_id();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (!Login(s, sim.server.port())) {
            ++loginsFailed;
            s.Destory();
            continue;
        }
        auto owned = std::make_shared<TrackedHost>();
        TrackedHost* host = owned.get();
        EXPECT_TRUE(s.Init(std::move(owned), frame.data(), frame.size(), cursor.data(), cursor.size()));
        s.UpdateImage();
        const int sent = s.GetScreenUILang();
        EXPECT_EQ(sent, 1);
        // As a host runs its loop: the frame work that runImage leaves when a
        // cursor is shown is finished by getDecodeImage.
        const int before = s.GetFPS();
        // Bounded by time, not by messages: the answers to the event threads'
        // requests come between the frames, the more of them the slower the build.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4 * kTimeoutSeconds);
        while ((s.GetFPS() - before < 2 || !host->languageAnswered) && std::chrono::steady_clock::now() < deadline) {
            if (host->languageAnswered) g_languageKnown = true;
            // A failed read leaves no request outstanding; a host asks again.
            if (host->failed.exchange(false)) s.UpdateImage();
            std::memset(cursor.data(), 0, 20);
            int rc = s.RunImage();
            const bool shown = cursor[12] != 0 || cursor[13] != 0 || cursor[14] != 0 || cursor[15] != 0;
            if (shown && (rc == 0 || rc == -1)) s.GetDecodeImage(rc);
        }
        const int frames = s.GetFPS() - before;
        if (frames < 2) ++short_;
        g_languageKnown = false;
        s.Destory();
        if (g_hostsFreed != ++viewers) ++notFreed;
    }
    done = true;
    for (std::thread& t : events) t.join();
    platform::SetConsoleLeds(previous);

    EXPECT_EQ(loginsFailed, 0) << "no event thread's message may reach the controller inside a login";
    EXPECT_EQ(short_, 0) << "every cycle shows two frames";
    if (short_ != 0) {
        std::vector<std::string> lines = sim.log.lines();
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) std::printf("sim: %s\n", lines[i].c_str());
    }
    EXPECT_EQ(sim.server.stats().loginsAccepted, kCycles);
    EXPECT_EQ(notFreed, 0) << "Destory returned with the viewer still alive";
    EXPECT_EQ(g_hostsFreedElsewhere, 0) << "a viewer freed by another thread than Destory's";
}
