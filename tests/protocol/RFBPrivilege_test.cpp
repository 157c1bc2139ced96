// Privilege information (message 57) read over a real connection, and the
// hand-over of the viewer configuration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LoopbackSession.h"
#include "common/ErrMsg.h"
#include "common/HostCalls.h"
#include "protocol/RFBPrivilege.h"

namespace {

using testctl::Bytes;
using testctl::MessageBuilder;

// One record serves all the sink methods. Arguments that a method lacks stay 0 or empty, so whole
// call sequences can be compared with the defaulted ==.
struct HostCall {
    std::string name;
    int a = 0;
    int b = 0;
    Bytes data;
    bool operator==(const HostCall&) const = default;
};

// Lets a failed comparison print the calls in readable form, with the data as hex.
std::ostream& operator<<(std::ostream& os, const HostCall& c) {
    return os << c.name << "(" << c.a << ", " << c.b << ", " << testctl::ToHex(c.data) << ")";
}

class RecordingSink : public HostSink {
public:
    // Installs itself and remembers the sink it replaces, which the destructor puts back. Nested
    // sinks must therefore end in reverse order, as local objects do.
    RecordingSink() { previous_ = SetHostSink(this); }
    ~RecordingSink() override { SetHostSink(previous_); }

    void storeViewerConfig(int id, const unsigned char* config) override {
        // Copies a fixed four bytes, so the caller's array must hold at least that many.
        calls.push_back({"storeViewerConfig", id, 0, Bytes(config, config + 4)});
    }
    void privilegeControl(int type, int status, const unsigned char* data) override {
        calls.push_back({"privilegeControl", type, status, Bytes(data, data + 256)});
    }
    void SetThreadNormaleStart(int value) override {
        // Recorded before the callback runs, so this call stays ahead of anything the callback
        // sets off.
        calls.push_back({"SetThreadNormaleStart", value, 0, {}});
        if (onNormalStart) onNormalStart();
    }
    void getScreenUILangConfig(int first, int second) override {
        calls.push_back({"getScreenUILangConfig", first, second, {}});
    }
    void getQuickCursor() override { calls.push_back({"getQuickCursor", 0, 0, {}}); }

    std::vector<HostCall> calls;
    std::function<void()> onNormalStart;

private:
    HostSink* previous_ = nullptr;
};

Bytes privilegeData(uint8_t seed) {
    Bytes d(256);
    // Values wrap at 256. Because 7 is odd, all 256 bytes differ, so a shifted or repeated part of
    // the data shows up. With seed 3 they run 3, 10, 17 and reach 6 at index 37, where 3 + 259 =
    // 262 wraps.
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(seed + 7 * i);
    return d;
}

Bytes privilegeHeader(uint32_t type, uint32_t status) {
    return MessageBuilder().u8(57).be32(type).be32(status);
}

// Sent directly after a message; reading it back next proves that neither too few nor too many
// bytes were taken.
constexpr uint8_t kSentinel = 0xA5;

TEST(Privilege, HostHearsOfTheStartBeforeTheDataIsRead) {
    // The controller sends the header and then waits: the data follows only
    // once the host was told, so reading the data first would time out.
    LoopbackSession session(testctl::Script().send(privilegeHeader(1, 4)).hold());
    RFBPrivilege privilege(&session.protocol);
    RecordingSink sink;
    const Bytes data = privilegeData(3);
    // Runs inside ProcPrivilegeInfo, when type and status have been read but the data has not.
    // Sending from here is what lets the pending read complete.
    sink.onNormalStart = [&] {
        Bytes rest = data;
        rest.push_back(kSentinel);
        session.controller.sendNow(rest);
    };
    NtwStream* s = session.protocol.stream;
    ASSERT_EQ(s->StreamRead8(), 57);
    // Called through the protocol's pointer, as the dispatcher would, so the registration done by
    // the constructor is covered too.
    EXPECT_TRUE(session.protocol.privilege->ProcPrivilegeInfo());
    const std::vector<HostCall> expected = {{"SetThreadNormaleStart", 0, 0, {}}, {"privilegeControl", 1, 4, data}};
    EXPECT_EQ(sink.calls, expected);
    EXPECT_EQ(s->StreamRead8(), kSentinel);  // exactly 264 bytes were consumed
    EXPECT_EQ(privilege.ctrlType, 1u);
    EXPECT_EQ(privilege.ctrlStatus, 4u);
    EXPECT_EQ(Bytes(privilege.ctrlData, privilege.ctrlData + 256), data);
}

struct PairCase {
    uint32_t type;
    uint32_t status;
    int normalStart;
};

TEST(Privilege, OnlyTypeOneStatusFourHoldsTheNormalStart) {
    // Both values must match in full. 4 and 1 are the right numbers in the wrong places, and 0x104
    // has a low byte of 4, so a comparison of one byte alone would wrongly accept it. 0xFFFFFFFF
    // reaches the host as -1.
    const PairCase cases[] = {{1, 4, 0}, {1, 3, 1}, {0, 4, 1}, {4, 1, 1}, {0xFFFFFFFF, 4, 1}, {1, 0x104, 1}, {0, 0, 1}};
    testctl::Script script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index seeds the data, so every message carries a different block and data from a
        // neighbouring message would be noticed.
        script.send(privilegeHeader(cases[i].type, cases[i].status)).send(privilegeData(static_cast<uint8_t>(i)));
    }
    script.send({kSentinel}).hold();
    LoopbackSession session(std::move(script));
    RFBPrivilege privilege(&session.protocol);
    RecordingSink sink;
    NtwStream* s = session.protocol.stream;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PairCase& c = cases[i];
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.status));
        sink.calls.clear();
        ASSERT_EQ(s->StreamRead8(), 57);
        privilege.ProcPrivilegeInfo();
        const std::vector<HostCall> expected = {
            {"SetThreadNormaleStart", c.normalStart, 0, {}},
            {"privilegeControl", static_cast<int>(c.type), static_cast<int>(c.status),
             privilegeData(static_cast<uint8_t>(i))}};
        EXPECT_EQ(sink.calls, expected);
    }
    EXPECT_EQ(s->StreamRead8(), kSentinel);
}

TEST(Privilege, ConnectionLostInTheDataSkipsTheHostControl) {
    Bytes partial = privilegeHeader(1, 3);
    Bytes data = privilegeData(9);
    // Of the 256 data bytes only 100 follow the 9 header bytes, so the read of the data cannot
    // finish.
    partial.insert(partial.end(), data.begin(), data.begin() + 100);
    LoopbackSession session(testctl::Script().send(partial).sleep(50).close());
    RFBPrivilege privilege(&session.protocol);
    RecordingSink sink;
    ASSERT_EQ(session.protocol.stream->StreamRead8(), 57);
    EXPECT_THROW(privilege.ProcPrivilegeInfo(), ErrMsg);
    // Type 1 with status 3 gives a start value of 1. That call comes before the data is read and
    // so has already happened when the read throws; the control call is never reached.
    const std::vector<HostCall> expected = {{"SetThreadNormaleStart", 1, 0, {}}};
    EXPECT_EQ(sink.calls, expected);
}

TEST(Privilege, ViewerConfigGoesToTheHostUnchanged) {
    // No connection is needed, since the configuration goes to the host sink and not through the
    // stream.
    RFBProtocol protocol;
    RFBPrivilege first(&protocol);
    RFBPrivilege second(&protocol);
    EXPECT_EQ(protocol.privilege, &second);  // the latest object serves the dispatcher
    RecordingSink sink;
    // The leading 0 would end the data at once if it were handled as a C string, and 0xFF and 0x80
    // check that high bytes survive.
    unsigned char config[4] = {0, 0xFF, 0x80, 1};
    // The first object still delivers although the second has taken its place in the protocol.
    EXPECT_TRUE(first.ViewerConfig(7, config));
    EXPECT_TRUE(second.ViewerConfig(-3, config));
    const std::vector<HostCall> expected = {{"storeViewerConfig", 7, 0, {0, 0xFF, 0x80, 1}},
                                            {"storeViewerConfig", -3, 0, {0, 0xFF, 0x80, 1}}};
    EXPECT_EQ(sink.calls, expected);
}

}  // namespace
