// The movani-sim tool: it prints its port first, serves the real viewer stack
// a frame, and ends by itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../SimHarness.h"
#include "SimProcess.h"
#include "sim/SyntheticPicture.h"
#include "sim/YarkonVideoEncoder.h"

namespace {

TEST(SimExecutable, ServesOneClientAFrameAndStopsWhenItLeaves) {
    Process p;
    const int port = Start(p, "--once --size 64x48 --encoding yarkon --form raw,rle --exit-after-seconds 20");
    ASSERT_GT(port, 0);
    {
        Viewer refused;
        EXPECT_FALSE(refused.login(port, "admin", "demo")) << "the password comes from MOVANI_SIM_PASSWORD";
    }
    // --once: a refused client is not the one to wait for.
    {
        Viewer viewer;
        ASSERT_TRUE(viewer.login(port, "admin", "pw-123"));
        viewer.makeDesktop(64 * 48 * 4);
        viewer.request(false, 64, 48);
        ASSERT_EQ(viewer.until(0), 0);
        const ScreenInfo_t info = viewer.desktop->screen->ScreenGetInfo();
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.height, 48);
        EXPECT_EQ(info.encoding, 96);
        // The console's top bar is there.
        const sim::Picture got = ReadBack(viewer.frame, {64, 48, 1}, 64, 48);
        // Yarkon clears the low 3 bits of each colour; 0x30 has none of them set, so the bar's
        // 0x303030 comes through unchanged.
        EXPECT_EQ(got.at(0, 0), 0x303030u & 0xF8F8F8u);
    }
    // The viewer's scope ends first, because close() blocks until the tool exits and --once waits
    // for the client to leave.
    EXPECT_EQ(p.close(), 0);
}

TEST(SimExecutable, ServesAGeneratedPictureFromAFrameCycleForIncrementalRequestsTooAndMarksItsFrames) {
    sim::Picture desktop;
    std::string error;
    // The picture is made here as well, to compare with what the tool serves; where it can't be
    // generated, the test is skipped before a process starts.
    if (!sim::MakeSyntheticPicture("desktop", 64, 48, desktop, error)) GTEST_SKIP() << error;
    Process p;
    const int port = Start(p, "--once --synthetic desktop --size 64x48 --encoding yarkon --form raw,plain "
                              "--frame-cycle 1 --mark-frames 2 --exit-after-seconds 20");
    ASSERT_GT(port, 0);
    {
        Viewer viewer;
        ASSERT_TRUE(viewer.login(port, "admin", "pw-123"));
        viewer.makeDesktop(64 * 48 * 4);
        // This encoder sends nothing: its shown() turns the picture into what the viewer should
        // end up with, so its form has to match the tool's --form.
        auto encoder = sim::MakeEncoder("yarkon", "raw,plain", error);
        ASSERT_TRUE(encoder) << error;
        // The picture stands still, so the incremental request is answered only because
        // --frame-cycle sends a full frame for every request. The two requests also bring the
        // update count to the mark of 2.
        for (bool incremental : {false, true}) {
            viewer.request(incremental, 64, 48);
            ASSERT_EQ(viewer.until(0), 0);
            EXPECT_EQ(ReadBack(viewer.frame, {64, 48, 1}, 64, 48), encoder->shown(desktop));
        }
    }
    // After the port, the mark of the second update.
    char line[64] = {};
    // Start took the PORT line from this same stream, so the mark is the next line; it must be
    // read before close() ends the stream.
    ASSERT_NE(std::fgets(line, sizeof line, p.out), nullptr);
    EXPECT_STREQ(line, "FRAMES 2\n");
    EXPECT_EQ(p.close(), 0);
}

TEST(SimExecutable, StopsAfterItsFramesAndRefusesUnknownOptions) {
    {
        Process p;
        const int port = Start(p, "--frames 2 --size 32x32 --exit-after-seconds 20");
        ASSERT_GT(port, 0);
        {
            Viewer viewer;
            ASSERT_TRUE(viewer.login(port, "admin", "pw-123"));
            viewer.makeDesktop(32 * 32 * 4);
            viewer.request(false, 32, 32);
            ASSERT_EQ(viewer.until(0), 0);
            // Another full request, since an incremental one could wait for the console to change.
            viewer.request(false, 32, 32);
            ASSERT_EQ(viewer.until(0), 0);
            // The tool closes the connection once the frames are sent.
            EXPECT_EQ(viewer.until(0), -2);
        }
        // Without --once, it is the second frame that ends the tool, not the client's leaving.
        EXPECT_EQ(p.close(), 0);
    }
    Process bad;
    EXPECT_EQ(Start(bad, "--no-such-option"), 0);
    EXPECT_NE(bad.close(), 0);
}

}  // namespace
