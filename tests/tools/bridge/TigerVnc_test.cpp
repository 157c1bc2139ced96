// TigerVNC's viewer under Xvfb, full screen on a screen the size of the
// console: the screen's pixels are the controller's picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "BridgeHarness.h"
#include "ExternalClients.h"
#include "sim/StillSource.h"

namespace {

TEST(BridgeTigerVnc, TheViewersWindowShowsTheControllersPicture) {
    const std::string xvfb = FindProgram("Xvfb");
    const std::string viewer = FindProgram("vncviewer");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb package)";
    if (viewer.empty()) GTEST_SKIP() << "vncviewer is not installed (Debian's tigervnc-viewer package)";

    // The simulator's picture and the one compared against below both come from TestPicture(), so
    // they start out equal.
    sim::StillSource source(TestPicture());
    SimThread sim(source, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim.ok());
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start({"--controller", "127.0.0.1:" + std::to_string(sim.port()), "--user", "admin",
                              "--listen", "127.0.0.1:0"},
                             {"MOVANI_PASSWORD=demo"}));
    int port = 0;
    ASSERT_TRUE(bridge.readPorts(port)) << bridge.errors();

    // Xvfb picks a free display and says which on descriptor 3.
    int displayPipe[2];
    // Close-on-exec keeps both ends out of other programs started later. The write end is handed
    // to Xvfb explicitly, as the descriptor 3 named in its arguments.
    ASSERT_EQ(pipe2(displayPipe, O_CLOEXEC), 0);
    Child x;
    ASSERT_TRUE(x.start({xvfb, "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, {},
                        {displayPipe[1]}));
    // With the parent's copy closed, an Xvfb that dies ends the pipe, and the read loop stops
    // instead of waiting for its timeout.
    close(displayPipe[1]);
    std::string number;
    // The 20 second limit holds for each byte. A newline, the end of the pipe or a timeout ends
    // the number.
    pollfd p{displayPipe[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    const std::string display = ":" + number;

    Child vnc;
    // Full screen without remote resizing puts picture pixel (x, y) at the same place on the
    // screen. ZRLE without JPEG adds no loss of its own. The double colon marks a port, not a
    // display number.
    ASSERT_TRUE(vnc.start({viewer, "-FullScreen", "-RemoteResize=0", "-AutoSelect=0", "-FullColor",
                           "-PreferredEncoding=ZRLE", "-NoJPEG", "-Shared", "-AlertOnFatalError=0",
                           "127.0.0.1::" + std::to_string(port)},
                          {"DISPLAY=" + display}));

    const sim::Picture want = TestPicture();
    Difference d;
    bool matched = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<uint32_t> screen;
    // The viewer paints in its own time, so the screen is grabbed about five times a second until
    // it matches or 30 seconds pass. A failed grab just leads to another try.
    while (!matched && std::chrono::steady_clock::now() < deadline) {
        if (GrabRoot(display, 640, 480, screen)) {
            // The mask compares the top five bits of each channel, the precision the Yarkon frames
            // keep.
            d = Compare(want, [&](int px, int py) { return screen[static_cast<size_t>(py) * 640 + px]; }, 0xF8F8F8);
            matched = d.maskedMismatches == 0;
        }
        if (!matched) usleep(200000);
    }
    EXPECT_TRUE(matched) << d.maskedMismatches << " pixels differ (worst " << d.worst << ")\n" << bridge.errors();
}

}  // namespace
