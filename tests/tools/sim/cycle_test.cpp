// --frame-cycle: frames encoded before the first client, sent in turn as full
// frames for every request, and --synthetic's generated pictures.
#include <gtest/gtest.h>

#include <mutex>

#include "SimHarness.h"
#include "sim/StillSource.h"
#include "sim/SyntheticPicture.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 48;

sim::Picture Gradient() {
    sim::Picture p(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) p.set(x, y, sim::Rgb(x * 2, y * 5, x ^ y));
    return p;
}

// `p` with column x shown at x + shift, wrapping round.
sim::Picture Turned(const sim::Picture& p, int shift) {
    sim::Picture out(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) out.set((x + shift) % p.width, y, p.at(x, y));
    return out;
}

class SimCycle : public ::testing::Test {
protected:
    void start(int cycle, const char* form, const std::function<void(sim::SimServer&)>& before = {}) {
        std::string error;
        auto encoder = sim::MakeEncoder("yarkon", form, error);
        ASSERT_TRUE(encoder) << error;
        layout_ = encoder->layout(kWidth, kHeight);
        shown_ = [e = encoder.get()](const sim::Picture& p) { return e->shown(p); };
        sim::SimConfig config;
        config.frameCycle = cycle;
        harness_ = std::make_unique<SimHarness>(config, source_, std::move(encoder), before);
        ASSERT_TRUE(harness_->listening);
        ASSERT_TRUE(viewer_.login(harness_->server.port(), "admin", "demo"));
        viewer_.makeDesktop(layout_.bytes());
    }

    sim::Picture next(bool incremental) {
        viewer_.request(incremental, kWidth, kHeight);
        EXPECT_EQ(viewer_.until(0), 0);
        return ReadBack(viewer_.frame, layout_, kWidth, kHeight);
    }

    sim::StillSource source_{Gradient()};
    sim::FrameLayout layout_;
    std::function<sim::Picture(const sim::Picture&)> shown_;
    std::unique_ptr<SimHarness> harness_;
    Viewer viewer_;
};

TEST_F(SimCycle, EveryRequestGetsTheNextFullFrameOfTheCycleWithoutAChange) {
    ASSERT_NO_FATAL_FAILURE(start(3, "raw,plain"));
    // Three frames, each turned a third of the width (whole 16-pixel blocks) further.
    const sim::Picture first = next(false);
    EXPECT_EQ(first, shown_(Gradient()));
    // The desktop stands still, yet incremental requests are answered at once.
    const sim::Picture second = next(true);
    EXPECT_EQ(second, shown_(Turned(Gradient(), 32)));
    EXPECT_EQ(next(true), shown_(Turned(Gradient(), 64)));
    EXPECT_EQ(next(true), first) << "the cycle starts again";
    const sim::SimStats st = harness_->server.stats();
    EXPECT_EQ(st.updates, 4);
    EXPECT_EQ(st.fullUpdates, 1) << "only the first request was a full one";
    EXPECT_TRUE(st.lastFull);
    EXPECT_EQ(st.lastBlocks.size(), static_cast<size_t>(kWidth / 16 * kHeight / 16));
}

TEST_F(SimCycle, AFrameCycleOfOneSendsTheSamePictureEveryTimeAndMarksCountTheUpdatesSent) {
    std::vector<long> marks;
    std::mutex mu;
    ASSERT_NO_FATAL_FAILURE(start(1, "hextile,rle", [&](sim::SimServer& s) {
        s.setFrameMark(2, [&](long n) {
            std::lock_guard<std::mutex> g(mu);
            marks.push_back(n);
        });
    }));
    const sim::Picture want = shown_(Gradient());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(next(i > 0), want) << "frame " << i;
    // The mark follows the send, which the viewer may have seen first.
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(mu);
        return marks.size() == 2;
    }));
    EXPECT_EQ(marks, (std::vector<long>{2, 4}));
}

TEST(SimCycleSetUp, AFrameLargerThanTheViewersPayloadBufferFailsTheListen) {
    // Raw 32-bit pixels of 2048 x 2048 take 16 MiB, past the payload buffer.
    sim::StillSource source{sim::Picture(2048, 2048)};
    std::string error;
    auto encoder = sim::MakeEncoder("yarkon", "raw,plain", error);
    ASSERT_TRUE(encoder) << error;
    sim::SimConfig config;
    config.frameCycle = 1;
    sim::SimLog log;
    sim::SimServer server(config, source, std::move(encoder), log);
    EXPECT_FALSE(server.listen(0, error));
    EXPECT_NE(error.find("payload buffer"), std::string::npos) << error;
}

TEST(SimSynthetic, GeneratedPicturesHaveTheSizeAndDetailAndAreTheSameEveryTime) {
    for (const char* name : {"desktop", "photo"}) {
        SCOPED_TRACE(name);
        sim::Picture a, b;
        std::string error;
        if (!sim::MakeSyntheticPicture(name, 200, 120, a, error)) GTEST_SKIP() << error;
        ASSERT_TRUE(sim::MakeSyntheticPicture(name, 200, 120, b, error)) << error;
        EXPECT_EQ(a.width, 200);
        EXPECT_EQ(a.height, 120);
        EXPECT_EQ(a, b);
        // Many colours: a picture that codes like a real one, not a flat fill.
        std::vector<uint32_t> colours(a.pixels);
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);
    }
    sim::Picture p;
    std::string error;
    EXPECT_FALSE(sim::MakeSyntheticPicture("sunset", 64, 64, p, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
