// movani-sim --image: a PNG file served exactly (in a lossless form), and the
// log file it writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../SimHarness.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "imageio/Png.h"

namespace {

TEST(SimExecutablePng, ServesThePictureOfTheFileAndLogsWithoutThePassword) {
    TempDir dir;
    imageio::RgbImage image;
    image.width = 48;
    image.height = 40;
    image.rgb.resize(48 * 40 * 3);
    // Neighbouring bytes differ by 13 modulo 251 and the pixel one row down, 144 bytes on, by 115,
    // so swapped colours or a shifted row show up in the comparison.
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 13 % 251);
    const std::string png = dir.file("desk.png"), log = dir.file("sim.log");
    ASSERT_TRUE(imageio::WritePng(png, image));

    Process p;
    const int port = Start(p, "--once --encoding pilot3 --form planes32,tiles --image '" + png + "' --log '" + log +
                                  "' --exit-after-seconds 20");
    ASSERT_GT(port, 0);
    {
        Viewer viewer;
        ASSERT_TRUE(viewer.login(port, "admin", "pw-123"));
        viewer.makeDesktop(64 * 64 * 4);
        viewer.request(false, 48, 40);
        ASSERT_EQ(viewer.until(0), 0);
        // Blue sits at byte 1 of each four-byte pixel, so pixel (1, 0) is read from bytes 5 to 7
        // as blue, green, red.
        const sim::Picture got = ReadBack(viewer.frame, {48, 40, 1}, 48, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const uint8_t* want = &image.rgb[(static_cast<size_t>(y) * 48 + static_cast<size_t>(x)) * 3];
                ASSERT_EQ(got.at(x, y), sim::Rgb(want[0], want[1], want[2])) << x << "," << y;
            }
    }
    // The viewer has to be gone by now: --once ends the tool when its client leaves, and close()
    // waits for that exit, so the log is complete when it is read.
    EXPECT_EQ(p.close(), 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("login accepted for user \"admin\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("update request full 0,0 48x40"), std::string::npos);
    EXPECT_EQ(text.str().find("pw-123"), std::string::npos);
}

TEST(SimExecutablePng, AMissingFileOrAnUnknownEncodingIsRefusedAtStart) {
    for (const char* options : {"--image /nonexistent/none.png", "--encoding vga", "--encoding yarkon --form lz4"}) {
        SCOPED_TRACE(options);
        Process p;
        // A refused start prints no PORT line, so Start returns 0, but p.out stays open and
        // close() can still collect the exit status.
        EXPECT_EQ(Start(p, options), 0);
        EXPECT_NE(p.close(), 0);
    }
}

TEST(SimExecutablePng, ExitsByItselfWithoutAClient) {
    Process p;
    // No viewer connects and --once is absent, so the time limit alone ends the tool.
    ASSERT_GT(Start(p, "--exit-after-seconds 0.3"), 0);
    EXPECT_EQ(p.close(), 0);
}

}  // namespace
