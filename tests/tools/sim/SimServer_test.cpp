// The simulator's clock across viewers: the console ignores a time it has
// passed, so each session must go on from where the last one left it.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "SimHarness.h"
#include "sim/FrameSource.h"

namespace {

// A desktop that notes every time it is moved to.
class ClockSpy : public sim::FrameSource {
public:
    int width() const override { return 32; }
    int height() const override { return 16; }
    void advance(double seconds) override {
        std::lock_guard<std::mutex> g(mu_);
        times_.push_back(seconds);
    }
    sim::Snapshot snapshot() override { return {sim::Picture(32, 16), {}}; }
    uint64_t version() const override { return 0; }

    size_t count() const {
        std::lock_guard<std::mutex> g(mu_);
        return times_.size();
    }
    double at(size_t i) const {
        std::lock_guard<std::mutex> g(mu_);
        return times_.at(i);
    }
    double latest() const {
        std::lock_guard<std::mutex> g(mu_);
        return times_.empty() ? -1 : times_.back();
    }

private:
    mutable std::mutex mu_;
    std::vector<double> times_;
};

TEST(SimServerClock, ASecondViewerFindsTheClockWhereTheFirstLeftIt) {
    ClockSpy spy;
    std::string error;
    SimHarness h(sim::SimConfig{}, spy, sim::MakeEncoder("yarkon", "", error));
    ASSERT_TRUE(h.listening);
    {
        Viewer first;
        ASSERT_TRUE(first.login(h.server.port(), "admin", "demo"));
        ASSERT_TRUE(Eventually([&] { return spy.latest() >= 0.3; }));
    }
    ASSERT_TRUE(Eventually([&] { return h.server.stats().clientsServed == 1; }));
    const double left = spy.latest();
    const size_t mark = spy.count();
    {
        Viewer second;
        ASSERT_TRUE(second.login(h.server.port(), "admin", "demo"));
        ASSERT_TRUE(Eventually([&] { return spy.count() > mark + 3; }));
    }
    EXPECT_GE(spy.at(mark), left) << "the second session's clock started again from 0";
}

}  // namespace
