// Recordings started and stopped from another thread while the frame loop
// runs: every file holds whole, consecutive updates.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeSessionHost.h"
#include "LoopbackSession.h"
#include "TempDir.h"
#include "screen/RMDesktop.h"
#include "session/FrameLoop.h"

using testctl::Bytes;
using testctl::Script;

namespace {


// Enough updates for the cycles below however the two threads are scheduled:
// a cycle needs two frames at the least.
constexpr int kUpdates = 5000;
constexpr int kCycles = 10;

Bytes Update(int i) {
    return UpdateMessage(0, 0, 64, 64, 50, 0, 2, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
}


TEST(RecordingConcurrency, StartsAndStopsFromAnotherThreadKeepRecordsWhole) {
    Script script;
    for (int i = 0; i < kUpdates; ++i) script.send(Update(i));
    LoopbackSession session(script.hold());
    ASSERT_TRUE(session.connected);
    RMDesktop desktop(&session.protocol);
    std::vector<uint8_t> frame(64 * 64 * 4), cursor(20 + 64 * 64 * 4);
    desktop.screen->ScreenSetFrameBuff(frame.data(), frame.size(), cursor.data(), cursor.size());

    session::SessionState state;
    std::atomic<int>& startCapture = state.startCapture;
    std::atomic<FILE*>& captureFile = state.captureFile;
    FakeSessionHost host(false);
    session::RecordingControl control(state);
    std::mutex frameLock;
    session::FrameLoop loop(state, control, host, frameLock, true);

    TempDir dir;
    std::atomic<bool> done{false}, cyclesDone{false};
    std::vector<std::string> files;
    std::thread interface([&] {
        auto waitFor = [&](int value) {
            while (startCapture.load() != value && !done.load()) std::this_thread::yield();
            return startCapture.load() == value;
        };
        for (int k = 0; k < kCycles && !done.load(); ++k) {
            std::string path = dir.file("part" + std::to_string(k) + ".rec");
            if (!control.StartCapture(path.c_str())) break;
            files.push_back(path);
            if (!waitFor(2)) break;
            for (int spin = 0; spin < 100 * (k % 4); ++spin) std::this_thread::yield();
            control.StopCapture();
            if (!waitFor(0)) break;
        }
        cyclesDone = true;
    });
    // The frames keep a pace the interface thread can follow even when a
    // sanitizer slows it down more than the frame loop.
    for (int i = 0; i < kUpdates && !cyclesDone.load(); ++i) {
        loop.RunImage(desktop, session.protocol);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done = true;
    interface.join();
    if (FILE* f = captureFile.exchange(nullptr)) std::fclose(f);

    const size_t recordSize = Update(0).size();
    int previous = -1;
    ASSERT_EQ(files.size(), static_cast<size_t>(kCycles));
    for (const std::string& path : files) {
        Bytes b = ReadFileBytes(path);
        ASSERT_EQ(b.size() % recordSize, 0u) << path;
        for (size_t at = 0; at < b.size(); at += recordSize) {
            int index = b[at + 24] | b[at + 25] << 8;
            EXPECT_EQ(Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + recordSize)),
                      Update(index));
            EXPECT_GT(index, previous) << "files follow each other in time";
            previous = index;
        }
    }
}

}  // namespace
