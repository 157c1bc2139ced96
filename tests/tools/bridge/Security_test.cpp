// The bridge's VNC side: who may connect, where it listens, and that no
// password shows anywhere.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BridgeHarness.h"
#include "VncTestClient.h"
#include "sim/StillSource.h"

namespace {

// Reads a whole file below /proc for a process, which must still be running. cmdline and environ
// separate their entries with NUL bytes; std::string keeps them, so a search reaches past the
// first entry. A file that cannot be opened gives an empty string.
std::string ReadProc(pid_t pid, const char* what) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Extra arguments for one start of the bridge, and the text its error output must contain. The
// address is args[1], which is also what a failure prints.
struct Refusal {
    std::vector<std::string> args;
    const char* why;
};

TEST(BridgeSecurity, ANonLoopbackListenerWithoutTheBridgePasswordRefusesToStart) {
    // Nothing is bound or dialled: the refusal comes first. The controller
    // address is one nothing could answer on.
    const Refusal cases[] = {
        {{"--listen", "0.0.0.0:0"}, "0.0.0.0:0, which is not a loopback address"},
        {{"--listen", "[::]:0"}, "[::]:0, which is not a loopback address"},
        {{"--listen", "192.0.2.7:5900"}, "192.0.2.7:5900, which is not a loopback address"},
        {{"--web", "0.0.0.0:0"}, "web page on 0.0.0.0:0"},
    };
    for (const Refusal& c : cases) {
        std::vector<std::string> args = {"--controller", "127.0.0.1:1", "--user", "admin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BridgeProcess bridge;
        // The controller password is supplied, so the missing bridge password is what is left to
        // complain about.
        ASSERT_TRUE(bridge.start(args, {"MOVANI_PASSWORD=demo"}));
        // Exit code 2 is also what command line mistakes give in the next test.
        EXPECT_EQ(bridge.wait(20), 2) << c.args[1];
        EXPECT_NE(bridge.errors().find(c.why), std::string::npos) << bridge.errors();
        EXPECT_NE(bridge.errors().find("MOVANI_BRIDGE_PASSWORD"), std::string::npos) << bridge.errors();
        // Refusal messages belong on standard error; standard output must stay empty.
        EXPECT_EQ(bridge.output(), "");
    }
}

TEST(BridgeCommandLine, HelpVersionAndMistakesAsAPersonSeesThem) {
    // Each row sets one of the two texts and leaves the other null, and a null text is not
    // checked. Port 99999 is refused because ports end at 65535.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* out;  // on standard output, or nullptr
        const char* err;  // on standard error, or nullptr
    } cases[] = {
        {{"--help"}, 0, "usage: movani-bridge --controller HOST[:PORT] --user USER", nullptr},
        {{"--version"}, 0, "movani-bridge ", nullptr},
        {{"--controller", "127.0.0.1"}, 2, nullptr, "movani-bridge: --user USER is needed"},
        {{"--controller", "127.0.0.1", "--user", "a", "--password", "x"}, 2, nullptr, "never taken from the command line"},
        {{"--controller", "127.0.0.1", "--user", "a", "--listen", "127.0.0.1:99999"}, 2, nullptr, "is not a port"},
    };
    for (const Case& c : cases) {
        BridgeProcess bridge;
        ASSERT_TRUE(bridge.start(c.args, {}));
        std::string line;
        // Reads lines until readLine has no more to give. The lines are dropped here, since the
        // whole text is searched through output() below.
        while (bridge.readLine(line, 5)) {
        }
        EXPECT_EQ(bridge.wait(20), c.exit) << c.args[0];
        if (c.out) {
            EXPECT_NE(bridge.output().find(c.out), std::string::npos) << bridge.output();
        }
        if (c.err) {
            EXPECT_NE(bridge.errors().find(c.err), std::string::npos) << bridge.errors();
        }
    }
}

TEST(BridgeSecurity, AWrongVncPasswordIsRefusedAndNoPasswordShowsAnywhere) {
    sim::StillSource source(sim::Picture(640, 480, 0x336699));
    SimThread sim(source, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim.ok());
    const std::string controllerPassword = "demo";
    const std::string bridgePassword = "Vnc-sec9";
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start({"--controller", "127.0.0.1:" + std::to_string(sim.port()), "--user", "admin",
                              "--listen", "127.0.0.1:0"},
                             {"MOVANI_PASSWORD=" + controllerPassword, "MOVANI_BRIDGE_PASSWORD=" + bridgePassword}));
    int port = 0;
    ASSERT_TRUE(bridge.readPorts(port)) << bridge.errors();
    std::string error;
    {
        VncTestClient wrong;
        // Differs from the real password only in the eighth character. VNC authentication uses the
        // first eight characters, so this is the last place where a difference still counts.
        EXPECT_FALSE(wrong.connect(port, "zrle", error, "Vnc-sec8"));
        VncTestClient none;
        // An empty password must fail as well once the bridge has one set.
        EXPECT_FALSE(none.connect(port, "zrle", error, ""));
    }
    VncTestClient right;
    ASSERT_TRUE(right.connect(port, "zrle", error, bridgePassword)) << error;
    // Width is tested first, so no pixel is read before the screen has its size. The expected
    // colour is the source's 0x336699 with five bits kept per channel: 0x33 becomes 0x30, 0x66
    // becomes 0x60 and 0x99 becomes 0x98.
    EXPECT_TRUE(right.pumpUntil([&] { return right.width() == 640 && right.pixel(3, 3) == 0x306098; }));
    // What ps shows (arguments, environment) and everything it wrote.
    const std::string seen = ReadProc(bridge.pid(), "cmdline") + ReadProc(bridge.pid(), "environ");
    right.close();
    // Stopping comes before the output is collected, so messages written during shutdown are
    // searched too.
    EXPECT_EQ(bridge.stop(), 0);
    const std::string all = seen + bridge.output() + bridge.errors();
    EXPECT_EQ(all.find(bridgePassword), std::string::npos);
    // Searched together with its variable name, so the bare word demo elsewhere in the output does
    // not count as a leak.
    EXPECT_EQ(all.find("MOVANI_PASSWORD=" + controllerPassword), std::string::npos);
}

TEST(BridgeSecurity, ListenersBindOnlyTheAddressGiven) {
    sim::StillSource source(sim::Picture(640, 480, 0x336699));
    SimThread sim(source, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim.ok());
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start({"--controller", "127.0.0.1:" + std::to_string(sim.port()), "--user", "admin",
                              "--listen", "127.0.0.2:0"},
                             {"MOVANI_PASSWORD=demo"}));
    int port = 0;
    ASSERT_TRUE(bridge.readPorts(port)) << bridge.errors();
    std::string error;
    VncTestClient there;
    EXPECT_TRUE(there.connect(port, "zrle", error, "", false, "127.0.0.2")) << error;
    VncTestClient elsewhere;
    // Same port, other loopback address. A listener bound to the wildcard address would have
    // answered both clients.
    EXPECT_FALSE(elsewhere.connect(port, "zrle", error, "", false, "127.0.0.1"));
}

TEST(BridgeSecurity, AnIpv6LoopbackListenerServesIpv6Only) {
    sim::StillSource source(sim::Picture(640, 480, 0x336699));
    SimThread sim(source, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim.ok());
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start({"--controller", "127.0.0.1:" + std::to_string(sim.port()), "--user", "admin",
                              "--listen", "[::1]:0"},
                             {"MOVANI_PASSWORD=demo"}));
    int port = 0;
    // A machine without IPv6 cannot bind ::1, and the test is then skipped. The skip applies only
    // if the error output names [::1]; any other failure to start still fails the test.
    if (!bridge.readPorts(port)) {
        if (bridge.errors().find("[::1]") != std::string::npos) GTEST_SKIP() << "no IPv6 loopback here: " << bridge.errors();
        FAIL() << bridge.errors();
    }
    std::string error;
    VncTestClient v6;
    EXPECT_TRUE(v6.connect(port, "zrle", error, "", false, "::1")) << error;
    EXPECT_TRUE(v6.pumpUntil([&] { return v6.width() == 640; }));
    VncTestClient v4;
    // Tries the IPv6 listener's port number over IPv4, where nothing of the bridge may answer.
    EXPECT_FALSE(v4.connect(port, "zrle", error, "", false, "127.0.0.1"));
}

}  // namespace
