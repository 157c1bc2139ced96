// The simulator's session messages as the library's dispatcher receives them.
#include <gtest/gtest.h>

#include <algorithm>

#include "RecordingHostSink.h"
#include "SimHarness.h"
#include "sim/ConsoleSource.h"
#include "sim/StillSource.h"

namespace {

// Compares the whole recorded text, arguments included, so a call with one different number does
// not match.
bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class SimSession : public ::testing::Test {
protected:
    // May run more than once in a test, provided TearDown ended the previous session first. The
    // desktop gets 64 * 32 * 4 = 8192 bytes, four for each pixel of source_.
    void Start(const sim::SimConfig& config) {
        std::string error;
        harness_ = std::make_unique<SimHarness>(config, source_, sim::MakeEncoder("yarkon", "", error));
        ASSERT_TRUE(harness_->listening);
        viewer_ = std::make_unique<Viewer>();
        ASSERT_TRUE(viewer_->login(harness_->server.port(), "admin", "demo"));
        viewer_->makeDesktop(64 * 32 * 4);
    }
    // The viewer disconnects before its server goes. Resetting an empty pointer does nothing, so a
    // test may call this itself and the framework can still call it again afterwards.
    void TearDown() override {
        viewer_.reset();
        harness_.reset();
    }
    // Dereferences the viewer and its protocol object unchecked, so it is for use after a
    // successful Start only.
    RMProtocol& protocol() { return *viewer_->connection.ConnGetProctocl(); }

    // Declared first, so it is there before a viewer can cause a call and is destroyed after the
    // viewer.
    RecordingHostSink sink_;
    sim::StillSource source_{sim::Picture(64, 32, 0x336699)};
    std::unique_ptr<SimHarness> harness_;
    std::unique_ptr<Viewer> viewer_;
};

TEST_F(SimSession, PrivilegeAtStartKeepAlivesAndTheirAnswers) {
    sim::SimConfig config;
    config.privilegeAtStart = true;
    config.privilegeType = 1;
    config.privilegeStatus = 3;
    // A twentieth of a second, so that the wait for message 22 below stays short.
    config.keepAliveSeconds = 0.05;
    Start(config);
    ASSERT_EQ(viewer_->until(57), 57);
    EXPECT_TRUE(Has(sink_.calls(), "SetThreadNormaleStart 1"));
    // The type and status configured above, 1 and 3, must come through as the arguments of the
    // host call.
    EXPECT_TRUE(Has(sink_.calls(), "privilegeControl 1 3"));
    ASSERT_EQ(viewer_->until(22), 22);
    // Nothing is answered until the test asks for it, so exactly one answer is expected. The true
    // argument appears as the 1 in the log line.
    protocol().ProcAlive(true);
    ASSERT_TRUE(Eventually([&] { return harness_->server.stats().keepAliveAnswers == 1; }));
    EXPECT_TRUE(harness_->log.contains("keep-alive answer 1"));
}

TEST_F(SimSession, AKickRequestIsAnsweredWithPrivilegeInformationCarryingItsData) {
    Start({});
    // Only the first and last of the 64 bytes are marked, which is enough to notice data that
    // arrives shifted or cut short.
    unsigned char data[64] = {};
    data[0] = 0xAB;
    data[63] = 0xCD;
    viewer_->desktop->privilege->SendKickRequest(2, data);
    ASSERT_EQ(viewer_->until(57), 57);
    EXPECT_TRUE(Has(sink_.calls(), "SetThreadNormaleStart 0"));
    EXPECT_TRUE(Has(sink_.calls(), "privilegeControl 1 4"));
    const std::vector<unsigned char> got = sink_.lastPrivilegeData();
    // The host receives a block of 256 bytes although 64 were sent. The size is asserted before
    // the indexing below, and byte 64, the first one after the request's data, has to be zero.
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(got[0], 0xAB);
    EXPECT_EQ(got[63], 0xCD);
    EXPECT_EQ(got[64], 0);
}

struct LanguageCase {
    bool longForm;
    const char* call;
    uint8_t fwProtocol;
};

TEST_F(SimSession, TheLanguageReplyInBothLengthsSetsTheViewersVariant) {
    // Both rounds configure the language values 5 and 6. The long reply carries both and the short
    // one only the first, so the second host call ends in 0. As sink_ lives through both rounds,
    // the two texts have to differ for the second check to mean anything.
    for (const LanguageCase& c : {LanguageCase{true, "getScreenUILangConfig 5 6", 1},
                                  LanguageCase{false, "getScreenUILangConfig 5 0", 0}}) {
        SCOPED_TRACE(c.call);
        sim::SimConfig config;
        config.longLanguage = c.longForm;
        config.language[0] = 5;
        config.language[1] = 6;
        Start(config);
        protocol().ProcGetScreenUI();
        ASSERT_EQ(viewer_->until(60), 60);
        EXPECT_TRUE(Has(sink_.calls(), c.call));
        // The variant follows from the length of the reply just read. It has to be settled before
        // ProcSetScreenUI, whose message takes its length from it.
        EXPECT_EQ(protocol().fwProtocol.load(), c.fwProtocol);
        // The set-language message in the matching length is read in step.
        protocol().ProcSetScreenUI(3, 7);
        // The long message carries 3 and 7; the short one has room for the 3 alone, so the 7 is
        // not logged.
        const std::string want = c.longForm ? "set language 3 7" : "set language 3";
        ASSERT_TRUE(Eventually([&] { return harness_->log.contains(want); }));
        // Ends this round's session so that the next Start begins with a new server and a new
        // login.
        TearDown();
    }
}

TEST_F(SimSession, QualityChangesReachTheServerAndQuickCursorModeAnswersPositionRequests) {
    sim::SimConfig config;
    config.cursorMode = 1;
    config.cursorPollMs = 10;
    Start(config);
    // Reading the current settings first keeps the fields that this test does not change.
    ScreenInfo_t info = viewer_->desktop->screen->ScreenGetInfo();
    info.level = 3;
    info.mode = 444;
    viewer_->desktop->screen->ScreenSetInfo(info);
    // The message counts as received only once the server's counter moves, so the level and mode
    // are read after this wait.
    ASSERT_TRUE(Eventually([&] { return harness_->server.stats().qualityChanges == 1; }));
    EXPECT_EQ(harness_->server.stats().lastLevel, 3);
    EXPECT_EQ(harness_->server.stats().lastMode, 444);

    // Quick-cursor mode: the first update makes the viewer ask for the cursor.
    viewer_->request(false, 64, 32);
    ASSERT_EQ(viewer_->until(-1), -1);  // deferred decode
    // An incremental request this time.
    viewer_->request(true, 64, 32);      // followed by the position request
    ASSERT_EQ(viewer_->until(4), 4);
    // The shape becomes valid by reading the cursor message awaited just above, not by the login.
    EXPECT_EQ(viewer_->desktop->screen->cursorShapeValid, 1);
    EXPECT_TRUE(Has(sink_.calls(), "getQuickCursor"));
    // Each cursor message asks again; the answers keep coming.
    ASSERT_EQ(viewer_->until(4), 4) << [&] { std::string all; for (auto& l : harness_->log.lines()) all += l + "\n"; return all; }();
}

TEST_F(SimSession, PointerInformationIsAnsweredOnRequest) {
    sim::SimConfig config;
    config.encryptPointer = true;
    config.pointerMode = 2;
    Start(config);
    // Asks for the information explicitly. The reply is message 55, distinct from the 53 that the
    // server sends by itself after the login.
    viewer_->desktop->mouse->MouseUpdateInfo();
    ASSERT_EQ(viewer_->until(55), 55);
    const PTerInfo_t pt = viewer_->desktop->mouse->MouseGetPT();
    EXPECT_EQ(pt.updated, 1);
    EXPECT_EQ(pt.encrypt, 1);
    // Encryption and mode must both match the configuration, so neither value can be a leftover
    // default of the other.
    EXPECT_EQ(pt.mode, 2);
}

// The viewer's quality message switches the AST2100 frames it gets next.
TEST(SimAst2100, QualityLevelAndModeOfTheViewerAreThoseOfTheNextFrames) {
    std::string error;
    auto encoder = sim::MakeEncoder("ast2100", "444,level=9", error);
    // MakeEncoder gives no encoder when the format is unavailable and puts the reason in error.
    // The test is then skipped, not failed.
    if (!encoder) GTEST_SKIP() << error;
    sim::StillSource source{sim::Picture(64, 32, 0x336699)};
    // The harness takes over the encoder, while the source stays with the test and must outlive
    // the harness.
    SimHarness harness({}, source, std::move(encoder));
    auto viewer = std::make_unique<Viewer>();
    ASSERT_TRUE(viewer->login(harness.server.port(), "admin", "demo"));
    viewer->makeDesktop(64 * 32 * 4);
    viewer->request(false, 64, 32);
    ASSERT_EQ(viewer->until(0), 0);
    ScreenInfo_t info = viewer->desktop->screen->ScreenGetInfo();
    // Level 9 and mode 444 are the encoder options given above; the viewer learned them from the
    // first frame.
    EXPECT_EQ(info.level, 9);
    EXPECT_EQ(info.mode, 444);
    // Both values change, so a server that took over only one of them would be noticed.
    info.level = 2;
    info.mode = 422;
    viewer->desktop->screen->ScreenSetInfo(info);
    // Without this wait the next request could be answered before the new quality is in force,
    // with a frame still at level 9.
    ASSERT_TRUE(Eventually([&] { return harness.server.stats().qualityChanges == 1; }));
    viewer->request(false, 64, 32);
    ASSERT_EQ(viewer->until(0), 0);
    info = viewer->desktop->screen->ScreenGetInfo();
    EXPECT_EQ(info.level, 2);
    EXPECT_EQ(info.mode, 422);
    viewer.reset();
}

// A frame the format cannot carry is dropped with a reason, and the session
// goes on: the next request, for a picture it can carry, is answered.
TEST(SimPilot3Text, APictureBeyondTheTextScreenIsDroppedAndTheSessionGoesOn) {
    std::string error;
    auto encoder = sim::MakeEncoder("pilot3", "text", error);
    if (!encoder) GTEST_SKIP() << error;
    // 320 text cells, each with its own pattern (its number in binary).
    constexpr int kCells = 320;
    // 640 x 64 pixels hold 80 x 4 cells of 8 x 16 pixels, which gives the 320 cells.
    sim::Picture noise(640, 64);
    // The number drawn is cell + 1, so that no cell stays blank; 1 to 320 fits in nine bits. Bits
    // 0 to 7 go on the cell's top pixel row and bit 8 starts the second. Cell 255 draws 256, a
    // single pixel at x = 15 * 8 = 120, y = 3 * 16 + 1 = 49.
    for (int cell = 0; cell < kCells; ++cell)
        for (int bit = 0; bit < 9; ++bit)
            if ((cell + 1) >> bit & 1) noise.set((cell % 80) * 8 + bit % 8, (cell / 80) * 16 + bit / 8, 0xFFFFFF);
    sim::StillSource source{noise};
    SimHarness harness({}, source, std::move(encoder));
    auto viewer = std::make_unique<Viewer>();
    ASSERT_TRUE(viewer->login(harness.server.port(), "admin", "demo"));
    viewer->makeDesktop(640 * 64 * 4);
    viewer->request(false, 640, 64);
    // All 320 patterns differ, which is more than the 256 the format can hold, so this request
    // gets a log line instead of a frame.
    ASSERT_TRUE(Eventually([&] { return harness.log.contains("more than 256 glyphs"); }));
    // A dropped frame does not count as an update.
    EXPECT_EQ(harness.server.stats().updates, 0);
    // One colour everywhere needs a single pattern. The picture is swapped under the running
    // server, in the same session.
    source.replace(sim::Picture(640, 64, 0));
    viewer->request(false, 640, 64);
    EXPECT_EQ(viewer->until(0), 0);
    viewer.reset();
}

// The live console: each answer to an incremental request carries the
// blocks that moved on since the last one, never the whole screen.
TEST(SimConsoleLive, IncrementalAnswersFollowTheAnimationBlockByBlock) {
    std::string error;
    sim::ConsoleSource console(320, 224);
    // The window, the clock and the blinking cursor move; a scrolling log
    // would redraw most of the screen once a second.
    console.setLinePeriod(0);
    SimHarness harness({}, console, sim::MakeEncoder("yarkon", "", error));
    auto viewer = std::make_unique<Viewer>();
    ASSERT_TRUE(viewer->login(harness.server.port(), "admin", "demo"));
    viewer->makeDesktop(320 * 224 * 4);
    // A full picture comes first, so that the incremental requests have something to be compared
    // with.
    viewer->request(false, 320, 224);
    ASSERT_EQ(viewer->until(0), 0);
    // With blocks of 16 pixels the screen is 20 x 14 = 280 blocks, so an incremental answer must
    // stay below 140.
    const size_t all = sim::AllBlocks(320, 224, 16).size();
    for (int i = 0; i < 4; ++i) {
        viewer->request(true, 320, 224);
        ASSERT_EQ(viewer->until(0), 0);
        // Read after the answer has arrived and before the next request goes out, so lastBlocks
        // describes the same frame as the viewer's information below.
        const sim::SimStats st = harness.server.stats();
        EXPECT_FALSE(st.lastFull);
        EXPECT_GT(st.lastBlocks.size(), 0u);
        EXPECT_LT(st.lastBlocks.size(), all / 2);
        const ScreenInfo_t info = viewer->desktop->screen->ScreenGetInfo();
        // The viewer must report as many changed blocks as the server sent.
        EXPECT_EQ(info.updates.count, st.lastBlocks.size());
    }
    viewer.reset();
}

}  // namespace
