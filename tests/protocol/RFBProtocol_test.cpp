/*
 * Runs RMConnection's handshake and login against a scripted controller on the loopback address
 * and checks the results and the bytes on the wire. A test writes a Script of what the controller
 * sends and expects, starts a Controller with it and connects to its port. ConnKeepActive carries
 * out the version and security exchange, and CheckVaildUser can succeed only after that. Where
 * recorded messages are examined, the test waits for the script to reach its hold, destroys the
 * connection, waits for the client's close and only then reads them.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "RecordingHostSink.h"
#include "protocol/RMConnection.h"
#include "testctl/Controller.h"

using testctl::Bytes;
using testctl::Controller;
using testctl::MessageBuilder;
using testctl::Script;
using testctl::ServerInit;

namespace {

RMConnInfo_t Address(int port) {
    RMConnInfo_t info{};
    std::strcpy(info.ip, "127.0.0.1");
    info.port = port;
    return info;
}

// A name or password of 24 characters fills its field with no terminating zero; a shorter one is
// followed by the zeros of the value initialisation, and anything beyond 24 is cut off.
Userinfo_t User(const std::string& name, const std::string& pass) {
    Userinfo_t u{};
    std::memcpy(u.userName, name.data(), std::min<size_t>(name.size(), 24));
    std::memcpy(u.passwd, pass.data(), std::min<size_t>(pass.size(), 24));
    return u;
}

// Returns the first message with the label, or null. The pointer refers into the caller's vector,
// so that vector must outlive it.
const testctl::Message* Find(const std::vector<testctl::Message>& m, const std::string& label) {
    for (const auto& x : m)
        if (x.label == label) return &x;
    return nullptr;
}

}  // namespace

TEST(Handshake, Version38IsEchoedAndTheLastSecurityTypeAnswered) {
    Controller ctl(Script().handshake("RFB 003.008\n", {1, 2}).hold());
    ctl.start();
    {
        RMConnection conn(2);
        EXPECT_TRUE(conn.ConnKeepActive(Address(ctl.port())));
        // The script has recorded both answers once it reaches its hold.
        ASSERT_TRUE(ctl.waitForScript());
    }
    ctl.waitForClientClose();
    auto m = ctl.messages();
    ASSERT_NE(Find(m, "version"), nullptr);
    EXPECT_EQ(std::string(Find(m, "version")->bytes.begin(), Find(m, "version")->bytes.end()), "RFB 003.008\n");
    // Types 1 and 2 were offered in that order, and the answer is the single byte 2.
    EXPECT_EQ(Find(m, "security")->bytes, (Bytes{2}));
}

TEST(Handshake, OtherVersionsAreRefusedWithNothingSent) {
    for (const char* version : {"RFB 003.007\n", "RFB 004.000\n", "XYZ 003.008\n"}) {
        Controller ctl(Script().send(MessageBuilder().text(version)).hold());
        ctl.start();
        {
            RMConnection conn(2);
            EXPECT_FALSE(conn.ConnKeepActive(Address(ctl.port()))) << version;
        }
        ctl.waitForClientClose();
        EXPECT_TRUE(ctl.received().empty()) << version;
    }
}

TEST(Handshake, ControllerClosingAfterTheVersionExchange) {
    // The version string is 12 bytes long, so the controller closes right after the echo, before
    // any security types are sent.
    Controller ctl(Script().send(MessageBuilder().text("RFB 003.008\n")).expect(12, "version").close());
    ctl.start();
    RMConnection conn(2);
    EXPECT_FALSE(conn.ConnKeepActive(Address(ctl.port())));
}

TEST(Login, CredentialFieldsGoOnTheWireWhole) {
    struct Case {
        std::string name;
    };
    // Lengths 5, 23 and 24: the last leaves no room for a terminator, so a copy that reserves one
    // would lose the final character.
    for (const Case& c : {Case{"admin"}, Case{std::string(23, 'u')}, Case{std::string(24, 'v')}}) {
        Controller ctl(Script().handshake().loginOk().hold());
        ctl.start();
        {
            RMConnection conn(2);
            ASSERT_TRUE(conn.ConnKeepActive(Address(ctl.port())));
            EXPECT_TRUE(conn.CheckVaildUser(User(c.name, "pw")));
            ASSERT_TRUE(ctl.waitForScript());
        }
        ctl.waitForClientClose();
        auto m = ctl.messages();
        const auto* creds = Find(m, "credentials");
        ASSERT_NE(creds, nullptr);
        // 24 bytes of name, then 24 of password: "pw" lands at offsets 24 and 25 and the rest
        // stays zero.
        Bytes expected(48, 0);
        std::memcpy(expected.data(), c.name.data(), c.name.size());
        expected[24] = 'p';
        expected[25] = 'w';
        EXPECT_EQ(creds->bytes, expected) << c.name.size();
        EXPECT_EQ(Find(m, "clientinit")->bytes, (Bytes{0}));
    }
}

TEST(Login, ServerInitHandsTheSessionAndConfigurationOn) {
    RecordingHostSink sink;
    ServerInit init;
    // 0x01020304 is 16909060 in decimal, the first value the host call reports; a wrong byte order
    // would give another number.
    init.sessionId = 0x01020304;
    init.config[0] = 1;
    init.config[2] = 1;
    init.config[3] = 1;
    init.name = "";
    // A byte after the server initialisation shows that exactly its bytes were read.
    Controller ctl(Script().handshake().loginOk(init).send({0x5A}).hold());
    ctl.start();
    RMConnection conn(2);
    ASSERT_TRUE(conn.ConnKeepActive(Address(ctl.port())));
    ASSERT_TRUE(conn.CheckVaildUser(User("admin", "pw")));
    EXPECT_EQ(sink.calls(), (std::vector<std::string>{"storeViewerConfig 16909060 1 0 1 1"}));
    EXPECT_EQ(conn.ConnGetProctocl()->stream->StreamRead8(), 0x5A);
    EXPECT_EQ(conn.ConnGetProctocl()->privilege, nullptr);
}

TEST(Login, RefusalConsumesItsReasonWhateverItsLength) {
    for (size_t length : {0u, 100u}) {
        Controller ctl(Script().handshake().loginRefused(std::string(length, 'r')).send({0x77}).hold());
        ctl.start();
        RMConnection conn(2);
        ASSERT_TRUE(conn.ConnKeepActive(Address(ctl.port())));
        EXPECT_FALSE(conn.CheckVaildUser(User("admin", "bad")));
        // Reading 0x77 next shows that the reason text was taken off the stream completely, for 0
        // bytes as for 100.
        EXPECT_EQ(conn.ConnGetProctocl()->stream->StreamRead8(), 0x77) << length;
    }
}

TEST(Login, SilentControllerFailsTheLogin) {
    Controller ctl(Script().handshake().hold());
    ctl.start();
    RMConnection conn(1);
    ASSERT_TRUE(conn.ConnKeepActive(Address(ctl.port())));
    EXPECT_FALSE(conn.CheckVaildUser(User("admin", "pw")));
}

TEST(Login, BeforeAHandshakeIsFalse) {
    RMConnection conn(1);
    EXPECT_FALSE(conn.CheckVaildUser(User("admin", "pw")));
}
