// noVNC, served by the bridge's --web, in headless Chromium: the page shows
// the controller's picture and a key typed into it reaches the controller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "BridgeHarness.h"
#include "ExternalClients.h"
#include "sim/StillSource.h"

namespace {

// A still picture that keeps the keys it receives.
class KeyedPicture : public sim::StillSource {
public:
    KeyedPicture() : StillSource(TestPicture()) {}
    // Logs a press as "+" and a release as "-" before the decimal usage, so usage 20 going down is
    // kept as "+20". The lock pairs with the one in seen(), because the test polls while events
    // may still be arriving.
    void keyEvent(uint32_t usage, bool down) override {
        std::lock_guard<std::mutex> lock(mu);
        keys.push_back((down ? "+" : "-") + std::to_string(usage));
    }
    // Returns a copy made under the lock, so the caller can compare it at leisure while further
    // keys are added.
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(mu);
        return keys;
    }
    std::mutex mu;
    std::vector<std::string> keys;
};

TEST(BridgeBrowser, NoVncInHeadlessChromiumShowsTheConsoleAndTypesIntoIt) {
    if (FindProgram("chromium").empty()) GTEST_SKIP() << "chromium is not installed (Debian's chromium package)";
    KeyedPicture source;
    SimThread sim(source, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim.ok());
    BridgeProcess bridge;
    // Port 0 lets the system pick free ports, so runs side by side do not collide; readPorts then
    // tells which ones were taken.
    ASSERT_TRUE(bridge.start({"--controller", "127.0.0.1:" + std::to_string(sim.port()), "--user", "admin",
                              "--listen", "127.0.0.1:0", "--web", "127.0.0.1:0"},
                             {"MOVANI_PASSWORD=demo"}));
    int port = 0, web = 0;
    ASSERT_TRUE(bridge.readPorts(port, &web)) << bridge.errors();

    Browser browser;
    std::string error;
    ASSERT_TRUE(browser.start(error)) << error;
    const std::string url = "http://127.0.0.1:" + std::to_string(web) + "/vnc.html?port=" + std::to_string(port) +
                            "&autoconnect=true&resize=off&quality=9";
    ASSERT_TRUE(browser.open(url, error)) << error;

    // The picture as the page's canvas holds it, against the picture as the
    // format reduces it; noVNC takes Tight with JPEG (quality 9), so the
    // comparison allows a little above what was measured (worst 4, mean 0.32).
    sim::Picture want = TestPicture();
    // Keeps the top five bits of each channel, so 0xFF becomes 0xF8.
    for (uint32_t& px : want.pixels) px &= 0xF8F8F8;
    imageio::RgbImage shown;
    Difference d;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool matched = false;
    while (!matched && std::chrono::steady_clock::now() < deadline) {
        std::string data;
        // The script gives an empty string until a 640x480 canvas exists; that fails the prefix
        // check below, and the loop asks again.
        ASSERT_TRUE(browser.evaluate("(() => { const c = document.querySelector('canvas');"
                                     " return c && c.width === 640 && c.height === 480 ? c.toDataURL('image/png') : ''; })()",
                                     data, error))
            << error;
        // The prefix is 22 characters long, which is where the Base64 starts. It has to be tested
        // first: substr(22) throws on a shorter string, such as the empty one.
        if (data.rfind("data:image/png;base64,", 0) == 0 && PngFromBytes(FromBase64(data.substr(22)), shown) &&
            shown.width == 640 && shown.height == 480) {
            // Packs three bytes per pixel into 0xRRGGBB, the form of want.pixels. Pixel x 2 of row
            // 1 starts at byte (640 + 2) * 3 = 1926.
            d = Compare(want, [&](int x, int y) {
                const uint8_t* p = &shown.rgb[(static_cast<size_t>(y) * 640 + x) * 3];
                return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            }, 0);
            matched = d.worst <= 12 && d.mean <= 0.5;
        }
        if (!matched) usleep(200000);
    }
    std::printf("noVNC canvas against the picture: worst %d mean %.3f\n", d.worst, d.mean);
    EXPECT_TRUE(matched) << "worst " << d.worst << " mean " << d.mean << "\n" << bridge.errors();

    std::string focused;
    // Key events go to the focused element, so the canvas must have the focus before anything is
    // typed. The answer is kept for the failure message below.
    ASSERT_TRUE(browser.evaluate("(() => { const c = document.querySelector('canvas'); c.focus();"
                                 " return String(document.activeElement === c); })()",
                                 focused, error));
    // 81 and 13 are the Windows virtual key codes of Q and Enter.
    ASSERT_TRUE(browser.typeKey("q", "KeyQ", 81));
    ASSERT_TRUE(browser.typeKey("Enter", "Enter", 13));
    // HID usage 20 is Q and 40 is Enter. The whole list is compared, so an extra key, a repeat or
    // another order fails too.
    const auto typed = [&] {
        const std::vector<std::string> k = source.seen();
        return k == std::vector<std::string>{"+20", "-20", "+40", "-40"};
    };
    // typeKey returns once Chromium has answered; the key still has to pass through noVNC and the
    // bridge, hence the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!typed() && std::chrono::steady_clock::now() < until) usleep(50000);
    const auto k = source.seen();
    std::string got;
    for (const auto& s : k) got += s + " ";
    EXPECT_TRUE(typed()) << "keys at the controller: " << got << "(canvas focused: " << focused << ")";
}

// With --cert and --key the page comes over HTTPS and the console over wss.
TEST(BridgeBrowser, WithACertificateThePageAndTheConsoleComeOverTls) {
    if (FindProgram("chromium").empty()) GTEST_SKIP() << "chromium is not installed (Debian's chromium package)";
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/movani-bridge-tls-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string cert = std::string(dir) + "/cert.pem", key = std::string(dir) + "/key.pem";
    ASSERT_TRUE(MakeSelfSignedCertificate(cert, key));
    KeyedPicture source;
    SimThread sim(source, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim.ok());
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start({"--controller", "127.0.0.1:" + std::to_string(sim.port()), "--user", "admin",
                              "--listen", "127.0.0.1:0", "--web", "127.0.0.1:0", "--cert", cert, "--key", key},
                             {"MOVANI_PASSWORD=demo"}));
    int port = 0, web = 0;
    ASSERT_TRUE(bridge.readPorts(port, &web)) << bridge.errors();
    Browser browser;
    std::string error;
    // The second argument makes Chromium accept the certificate made above, which no authority has
    // signed.
    ASSERT_TRUE(browser.start(error, true)) << error;
    ASSERT_TRUE(browser.open("https://127.0.0.1:" + std::to_string(web) + "/vnc.html?port=" + std::to_string(port) +
                                 "&autoconnect=true&resize=off&encrypt=1",
                             error))
        << error;
    // Declared outside the loop so that the checks after it see the last text read, also when the
    // time runs out.
    std::string status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Builds one line from the page's protocol, the canvas size if there is a canvas, and
        // noVNC's status text, such as "https: 640x480 Connected (encrypted)".
        ASSERT_TRUE(browser.evaluate("(() => { const c = document.querySelector('canvas');"
                                     " return location.protocol + (c ? ' ' + c.width + 'x' + c.height : '') +"
                                     " ' ' + document.getElementById('noVNC_status').textContent; })()",
                                     status, error))
            << error;
        // The two halves prove different things: the prefix that the page came over HTTPS with a
        // canvas of the right size, the status text that the console's own connection is
        // encrypted.
        if (status.rfind("https: 640x480", 0) == 0 && status.find("Connected (encrypted)") != std::string::npos) break;
        usleep(200000);
    }
    EXPECT_EQ(status.rfind("https: 640x480", 0), 0u) << status;
    EXPECT_NE(status.find("Connected (encrypted)"), std::string::npos) << status << "\n" << bridge.errors();
    // rmdir removes a directory only when it is empty, so both files go first.
    std::remove(cert.c_str());
    std::remove(key.c_str());
    rmdir(dir);
}

}  // namespace
