// The password is needed for one message of the login: after it, and after a
// while of other traffic, its bytes are nowhere in what the library keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "SimHarness.h"
#include "session/Session.h"
#include "sim/StillSource.h"

namespace {

constexpr const char* kPassword = "Zq7#vault-pw!";

// std::search returns the end of the range when nothing matches, so only the entire needle in
// consecutive bytes counts as found.
bool Contains(const void* memory, size_t size, const std::string& needle) {
    const auto* begin = static_cast<const unsigned char*>(memory);
    return std::search(begin, begin + size, needle.begin(), needle.end()) != begin + size;
}

Userinfo_t User() {
    // Zeroed first, because the copies below leave out the terminating null.
    Userinfo_t user{};
    std::memcpy(user.userName, "admin", 5);
    std::memcpy(user.passwd, kPassword, std::strlen(kPassword));
    return user;
}

// Each test logs in to its own simulated controller on the loopback address, which serves a still
// picture of 64 by 32 pixels.
class PasswordWipe : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto encoder = sim::MakeEncoder("hermon", "", error);
        ASSERT_TRUE(encoder) << error;
        sim::SimConfig config;
        config.password = kPassword;
        config.frameCycle = 2;
        config.longLanguage = true;
        harness_ = std::make_unique<SimHarness>(config, source_, std::move(encoder));
        ASSERT_TRUE(harness_->listening);
    }

    RMConnInfo_t Address() const {
        RMConnInfo_t info{};
        std::strcpy(info.ip, "127.0.0.1");
        // The port is known only from the running server, so this is called after SetUp.
        info.port = harness_->server.port();
        return info;
    }

    // Declared before the harness that is given it, so it is destroyed after the harness.
    sim::StillSource source_{sim::Picture(64, 32, 0x204060)};
    std::unique_ptr<SimHarness> harness_;
};

}  // namespace

TEST_F(PasswordWipe, NotInTheStreamBufferAfterTheLogin) {
    RMConnection connection(5);
    ASSERT_TRUE(connection.ConnKeepActive(Address()));
    Userinfo_t user = User();
    ASSERT_TRUE(connection.CheckVaildUser(user));
    NtwStream* stream = connection.ConnGetProctocl()->stream;
    // Bytes 24 to 47 of the buffer carried it.
    EXPECT_FALSE(Contains(stream->buffer, sizeof stream->buffer, kPassword));
    // sizeof covers the object's own bytes and not what its pointers lead to, which is why the
    // stream buffer is searched separately.
    EXPECT_FALSE(Contains(&connection, sizeof connection, kPassword));
}

TEST_F(PasswordWipe, NotInTheSessionAfterALoginAndOtherTraffic) {
    session::Session s(5);
    ASSERT_TRUE(s.KeepActive(Address()));
    Userinfo_t user = User();
    ASSERT_TRUE(s.CheckValidUser(user));
    EXPECT_FALSE(Contains(&user, sizeof user, kPassword)) << "the record handed in is wiped";

    std::vector<uint8_t> frame(64 * 32 * 4), cursor(20 + 64 * 64 * 4);
    ASSERT_TRUE(s.Init(std::make_shared<SessionHost>(), frame.data(), frame.size(), cursor.data(), cursor.size()));
    s.UpdateImage();
    // A minute of a viewer's other traffic, squeezed: frames, keys, pointer
    // events and control messages.
    for (int i = 0; i < 600; ++i) {
        // Over the 600 rounds the key codes cycle through 4 to 29, with 60 acknowledgements, 12
        // parameter messages and 30 frame passes in between.
        s.KeyboardAction(0, 4 + i % 26, 0, i % 2);
        s.MouseAction(i % 64, i % 32, i % 2, 0);
        if (i % 10 == 0) s.SendKeepAliveAck();
        if (i % 50 == 0) s.SetQosParameter(1, 2, 3);
        if (i % 20 == 0) s.RunImage();
    }
    EXPECT_FALSE(Contains(&s, sizeof s, kPassword));
    EXPECT_FALSE(Contains(&s.State(), sizeof s.State(), kPassword));
    // Closed only after the searches, so they look at a session still in use and not at one
    // already torn down.
    s.Destory();
}
