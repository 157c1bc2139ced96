// Login against the simulator with the library's own connection object.
#include <gtest/gtest.h>

#include "RecordingHostSink.h"
#include "SimHarness.h"
#include "sim/StillSource.h"

namespace {

// Mixed case on purpose: one of the refused cases differs from it only in the case of the P.
constexpr const char* kPassword = "s3cret-Pw";

struct LoginCase {
    const char* name;
    const char* user;
    const char* password;
    bool accepted;
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class SimLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(SimLogin, TheConfiguredUserAndPasswordAloneGetIn) {
    const LoginCase& c = GetParam();
    // The sink is not passed to the viewer; it has to exist before the login to record the calls
    // the library makes to its host.
    RecordingHostSink sink;
    sim::SimConfig config;
    config.user = "operator";
    config.password = kPassword;
    config.sessionId = 777;
    config.viewerConfig = {9, 8, 7, 6};
    sim::StillSource source(sim::Picture(64, 32, 0x112233));
    std::string error;
    SimHarness sim(config, source, sim::MakeEncoder("yarkon", "", error));
    ASSERT_TRUE(sim.listening);
    {
        // The inner scope ends the connection. Only after that is the client expected to show up
        // in clientsServed.
        Viewer viewer;
        EXPECT_EQ(viewer.login(sim.server.port(), c.user, c.password), c.accepted);
        if (c.accepted) {
            // The server initialisation's session and configuration reach the host.
            ASSERT_EQ(sink.calls().size(), 1u);
            EXPECT_EQ(sink.calls()[0], "storeViewerConfig 777 9 8 7 6");
        } else {
            EXPECT_TRUE(sink.calls().empty());
        }
    }
    // A refused client counts as served too, so this wait works for both outcomes and the totals
    // below are read after it.
    ASSERT_TRUE(Eventually([&] { return sim.server.stats().clientsServed == 1; }));
    const sim::SimStats st = sim.server.stats();
    EXPECT_EQ(st.loginsAccepted, c.accepted ? 1 : 0);
    EXPECT_EQ(st.loginsRefused, c.accepted ? 0 : 1);
    EXPECT_EQ(sim.log.contains("login refused for user \"" + std::string(c.user) + "\""), !c.accepted);
    // Neither the configured password nor the one tried is ever logged.
    EXPECT_FALSE(sim.log.contains(kPassword));
    // The empty password is left out, because a search for empty text would match any log.
    if (*c.password != '\0') {
        EXPECT_FALSE(sim.log.contains(c.password));
    }
}

// Each refused case breaks one thing only. "s3cret" is the first six characters of the real
// password, so a comparison that stopped at the length of the attempt would let it in.
INSTANTIATE_TEST_SUITE_P(Cases, SimLogin,
                         ::testing::Values(LoginCase{"good", "operator", kPassword, true},
                                           LoginCase{"wrong password", "operator", "s3cret-pw", false},
                                           LoginCase{"password prefix", "operator", "s3cret", false},
                                           LoginCase{"empty password", "operator", "", false},
                                           LoginCase{"wrong user", "admin", kPassword, false}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in test
                             // names, so "wrong password" becomes "wrong_password".
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(SimLogin, OfferedSecurityTypesAndAnotherClientAfterARefusal) {
    sim::SimConfig config;
    config.securityTypes = {1, 2};
    sim::StillSource source(sim::Picture(64, 32));
    std::string error;
    SimHarness sim(config, source, sim::MakeEncoder("yarkon", "", error));
    {
        // The refused viewer is gone before the next one connects, so the second login shows that
        // the server went back to accepting clients. User and password are left at the
        // configuration's defaults.
        Viewer refused;
        EXPECT_FALSE(refused.login(sim.server.port(), "admin", "nope"));
    }
    {
        Viewer accepted;
        EXPECT_TRUE(accepted.login(sim.server.port(), "admin", "demo"));
    }
    ASSERT_TRUE(Eventually([&] { return sim.server.stats().clientsServed == 2; }));
    // The viewer answers with the last type offered.
    EXPECT_TRUE(sim.log.contains("security type chosen: 2"));
}

}  // namespace
