/*
 * Exercises the bridge's option code by calling it directly, without starting the bridge process.
 * Endpoint texts are parsed on their own first, then through whole command lines. The parsed
 * options feed the check that refuses exposed listeners, and the reconnect waits are computed
 * last. Most tests walk a table of cases and print the offending row, so one bad row does not hide
 * the others.
 */
#include "bridge/Options.h"

#include <gtest/gtest.h>

#include "bridge/Backoff.h"

namespace {

using bridge::Endpoint;

TEST(ParseEndpoint, AddressesAndPorts) {
    struct Case {
        const char* text;
        bool requirePort;
        bool ok;
        const char* host;
        int port;
        bool ipv6;
    } cases[] = {
        {"bmc.example", false, true, "bmc.example", 5900, false},
        {"10.0.0.9:623", false, true, "10.0.0.9", 623, false},
        {"127.0.0.1:0", true, true, "127.0.0.1", 0, false},
        {"[::1]:5901", true, true, "::1", 5901, true},
        {"fe80::1", false, true, "fe80::1", 5900, true},
        {"[::1]", false, true, "::1", 5900, true},
        {"[::1]", true, false, "", 0, false},
        {"127.0.0.1", true, false, "", 0, false},
        {"127.0.0.1:65536", true, false, "", 0, false},
        {"127.0.0.1:-1", true, false, "", 0, false},
        {"127.0.0.1:59x", true, false, "", 0, false},
        {":5900", true, false, "", 0, false},
        {"[::1:5900", true, false, "", 0, false},
        {"[::1]x5900", true, false, "", 0, false},
        {"[nonsense]:1", true, false, "", 0, false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:1", false, false, "", 0, false},  // 52 characters
    };
    for (const auto& c : cases) {
        Endpoint e;
        std::string error;
        // The one flag fills both boolean parameters, so the rows cover both set or both clear,
        // not one without the other.
        const bool ok = bridge::ParseEndpoint(c.text, 5900, c.requirePort, c.requirePort, e, error);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << error;
        // A failed parse has to leave a reason, and its endpoint is not looked at.
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        // Reached only when a text that should fail was accepted. The mismatch is already recorded
        // above, and the filler fields are not worth comparing.
        if (!c.ok) continue;
        EXPECT_EQ(e.host, c.host) << c.text;
        EXPECT_EQ(e.port, c.port) << c.text;
        EXPECT_EQ(e.ipv6, c.ipv6) << c.text;
    }
}

TEST(IsLoopback, OnlyLoopbackAddresses) {
    struct Case {
        Endpoint e;
        bool loopback;
    } cases[] = {
        {{"127.0.0.1", 0, false}, true}, {{"127.8.9.10", 0, false}, true}, {{"::1", 0, true}, true},
        {{"::ffff:127.0.0.1", 0, true}, true}, {{"0.0.0.0", 0, false}, false}, {{"::", 0, true}, false},
        {{"128.0.0.1", 0, false}, false}, {{"192.168.1.1", 0, false}, false}, {{"::2", 0, true}, false},
        {{"localhost", 0, false}, false},  // not numeric: never taken as loopback
    };
    for (const auto& c : cases) EXPECT_EQ(bridge::IsLoopback(c.e), c.loopback) << c.e.host;
}

// Takes the vector by value so that tests can pass a braced list. The list starts at the first
// option, with no program name before it.
bool Parse(std::vector<std::string> args, bridge::Options& o, std::string& error) {
    return bridge::ParseCommandLine(args, o, error);
}

TEST(ParseCommandLine, DefaultsAndEveryOption) {
    bridge::Options o;
    std::string error;
    ASSERT_TRUE(Parse({"--controller", "bmc", "--user", "admin"}, o, error)) << error;
    EXPECT_EQ(o.controller.text(), "bmc:5900");
    EXPECT_EQ(o.listen.text(), "127.0.0.1:5900");
    EXPECT_FALSE(o.web);
    EXPECT_FALSE(o.viewOnly);
    // The same Options object is parsed into again, so the checks below also show that new values
    // replace the earlier ones.
    ASSERT_TRUE(Parse({"--controller", "[fd00::5]:7582", "--user", "root", "--listen", "[::1]:0", "--web",
                       "127.0.0.1:6080", "--view-only", "--record", "r.rec", "--cert", "c.pem", "--key", "k.pem",
                       "--reconnect-delay", "50", "--reconnect-max", "800"},
                      o, error))
        << error;
    // text() puts back the brackets that parsing takes off an IPv6 host; without them the port
    // could not be told from the address.
    EXPECT_EQ(o.controller.text(), "[fd00::5]:7582");
    EXPECT_EQ(o.listen.text(), "[::1]:0");
    EXPECT_EQ(o.web->text(), "127.0.0.1:6080");
    EXPECT_TRUE(o.viewOnly);
    EXPECT_EQ(o.record, "r.rec");
    EXPECT_EQ(o.reconnectDelayMs, 50);
    EXPECT_EQ(o.reconnectMaxMs, 800);
    // Accepted although this line names neither --controller nor --user.
    ASSERT_TRUE(Parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(Parse({"--version"}, o, error));
    EXPECT_TRUE(o.version);
}

TEST(ParseCommandLine, MistakesAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        // A fragment the error message must contain, enough to show that the refusal came from the
        // intended check and not from another one.
        const char* says;
    } cases[] = {
        {{"--user", "admin"}, "--controller"},
        {{"--controller", "bmc"}, "--user"},
        {{"--controller", "bmc", "--user", ""}, "1 to 24 bytes"},
        {{"--controller", "bmc", "--user", "aaaaaaaaaaaaaaaaaaaaaaaaa"}, "1 to 24 bytes"},
        {{"--controller", "bmc", "--user", "a", "--listen", "localhost:5900"}, "not a numeric"},
        {{"--controller", "bmc", "--user", "a", "--listen", "127.0.0.1"}, "needs a port"},
        {{"--controller", "bmc", "--user", "a", "--web"}, "needs a value"},
        {{"--controller", "bmc", "--user", "a", "--cert", "c.pem"}, "go together"},
        {{"--controller", "bmc", "--user", "a", "--password", "x"}, "never taken from the command line"},
        {{"--controller", "bmc", "--user", "a", "--password=x"}, "never taken from the command line"},
        {{"--controller", "bmc", "--user", "a", "--reconnect-delay", "0"}, "milliseconds"},
        {{"--controller", "bmc", "--user", "a", "--frobnicate"}, "unknown option"},
        {{"--controller", "bmc", "--user", "a", "--listen", "127.0.0.1:5900", "--web", "127.0.0.1:5900"}, "same"},
    };
    for (const auto& c : cases) {
        // Fresh options for each row, so a controller or user from an earlier row cannot stand in
        // for a missing one.
        bridge::Options o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(SecurityRefusal, NonLoopbackListenersNeedTheBridgePassword) {
    struct Case {
        const char* listen;
        const char* web;
        bool password;
        bool refused;
    } cases[] = {
        {"127.0.0.1:5900", nullptr, false, false}, {"[::1]:5900", "127.0.0.1:0", false, false},
        {"0.0.0.0:5900", nullptr, false, true},    {"[::]:5900", nullptr, false, true},
        {"10.1.1.1:5900", nullptr, false, true},   {"127.0.0.1:5900", "0.0.0.0:80", false, true},
        {"0.0.0.0:5900", "0.0.0.0:80", true, false},
    };
    for (const auto& c : cases) {
        bridge::Options o;
        std::string error;
        std::vector<std::string> args = {"--controller", "bmc", "--user", "a", "--listen", c.listen};
        if (c.web) args.insert(args.end(), {"--web", c.web});
        // Parsing accepts an exposed address; the refusal is a separate step that also needs to
        // know whether a password is set.
        ASSERT_TRUE(Parse(args, o, error)) << error;
        // An empty string means the options may be used.
        const std::string why = bridge::SecurityRefusal(o, c.password);
        EXPECT_EQ(!why.empty(), c.refused) << c.listen << " " << (c.web ? c.web : "") << ": " << why;
        if (c.refused) {
            EXPECT_NE(why.find("MOVANI_BRIDGE_PASSWORD"), std::string::npos);
        }
    }
}

TEST(Backoff, DoublesFromTheFirstWaitUpToTheMaximum) {
    const bridge::Backoff b{1000, 30000};
    // Waits are counted from 1 and double each time: the fifth is 16000, and the sixth would be
    // 32000 but is held at 30000.
    const int64_t want[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(b.delay(n), want[n - 1]) << n;
    EXPECT_EQ((bridge::Backoff{500, 100}.delay(3)), 500);  // a maximum below the first wait
    // Even with both values zero the wait is 1 ms, so retries never follow each other without a
    // pause.
    EXPECT_EQ((bridge::Backoff{0, 0}.delay(1)), 1);
}

}  // namespace
