// Key and pointer events from many threads at once over one stream, while
// the frame loop reads keyboard and pointer information that flips the
// pointer encryption on and off: every message must arrive whole, once, in
// its thread's order. Also run under ThreadSanitizer (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSession.h"
#include "OpenSslOracle.h"
#include "input/PointerCipherSettings.h"
#include "input/RFBKeyboard.h"
#include "input/RFBMouse.h"

namespace {

using testctl::Bytes;

// Thread numbers 0 to 3 send keys and 4 to 7 send pointer events, so the number found inside a
// message also tells which kind it must be.
constexpr int kKeyThreads = 4;
constexpr int kPointerThreads = 4;
constexpr int kThreads = kKeyThreads + kPointerThreads;
constexpr int kTotalMessages = 100000;
// 100000 / 8 gives 12500 with no remainder, so the threads together send exactly kTotalMessages; a
// thread count that left one would make the wait for bytes below fail. The quotient must also stay
// below 65536, because the index travels in 16 bits.
constexpr int kPerThread = kTotalMessages / kThreads;
constexpr uint8_t kStopReader = 22;  // any type the reader does not otherwise see
constexpr const char* kKey = "8f3a61c2d4e5f60718293a4b5c6d7e8f";
constexpr const char* kIv = "0123456789abcdeffedcba9876543210";

// Big-endian, and the caller must make sure that four bytes exist from `at` on. The casts come
// before the shifts because a byte promotes to int, where a value of 0x80 or more shifted by 24
// would not fit.
uint32_t read32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

bool allZero(const Bytes& b, size_t from) {
    for (size_t i = from; i < b.size(); ++i) {
        if (b[i] != 0) return false;
    }
    return true;
}

TEST(InputConcurrency, EightSendersOneStreamNothingLostOrTorn) {
    PointerCipherSettings::Reset([](const char* name) -> std::optional<std::string> {
        return std::string(name) == PointerCipherSettings::kKeyName ? kKey : kIv;
    });
    LoopbackSession session;
    ASSERT_TRUE(session.connected);
    RFBKeyboard keyboard(&session.protocol);
    RFBMouse mouse(&session.protocol);

    // The frame loop: server messages 53 and 55 as the dispatcher hands them.
    std::atomic<int> infoMessages{0};
    std::thread frameLoop([&] {
        NtwStream* s = session.protocol.stream;
        for (;;) {
            // The loop takes the type byte itself; the Proc methods read only what follows it.
            uint8_t type = s->StreamRead8();
            if (type == kStopReader) return;
            // No else here: message 53 carries the pointer bytes behind the keyboard bytes. Of
            // {53, 1, 7, encrypt, 2} the keyboard takes 1 and 7, and ProcMouseInfo must take the
            // last two, or they would be read as the next message type.
            if (type == msg::kKeyboardInfo) keyboard.ProcKeyboardInfo();
            mouse.ProcMouseInfo();
            ++infoMessages;
        }
    });

    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                if (t < kKeyThreads) {
                    // The key value names its sender and position: thread 2 at index 5 sends
                    // 0x20005. The down flag alternates with the index, which gives the check a
                    // second field to compare.
                    keyboard.KeyboardAction({0, t << 16 | i, 0, i & 1});
                    if (i % 1000 == 0) (void)keyboard.KeyboardGetType();
                } else {
                    // x carries the index, y and the buttons both carry the thread. The wheel
                    // stays 0 because each wheel step would send two events and upset the message
                    // count.
                    mouse.MouseAction({i, t, t, 0});
                    if (i % 1000 == 0) (void)mouse.MouseGetPT();
                }
            }
            ++finished;
        });
    }
    go = true;
    // Meanwhile the controller keeps switching pointer encryption.
    int rounds = 0;
    // Even rounds switch encryption off and odd rounds on, for as long as any sender is still
    // running.
    for (int r = 0; finished < kThreads; ++r, ++rounds) {
        const uint8_t encrypt = static_cast<uint8_t>(r & 1);
        session.controller.sendNow({msg::kMouseInfo, encrypt, static_cast<uint8_t>(r)});
        session.controller.sendNow({msg::kKeyboardInfo, 1, 7, encrypt, 2});
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The stop byte goes last on the stream, so the frame loop has handled each information
    // message before it returns and the count can be exact.
    for (auto& t : senders) t.join();
    session.controller.sendNow({kStopReader});
    frameLoop.join();
    EXPECT_EQ(infoMessages.load(), 2 * rounds);

    // Plain and encrypted events are both 18 bytes: type, flag and a 16 byte body. The total is
    // therefore known without knowing how many were encrypted.
    const size_t totalBytes = static_cast<size_t>(kTotalMessages) * 18;
    ASSERT_TRUE(session.controller.waitForBytes(totalBytes, std::chrono::seconds(120)));
    Bytes rest;
    auto messages = testctl::ParseClientMessages(session.controller.received(), false, &rest);
    EXPECT_TRUE(rest.empty());
    ASSERT_EQ(messages.size(), static_cast<size_t>(kTotalMessages));

    const Bytes key = testctl::FromHex(kKey), iv = testctl::FromHex(kIv);
    std::vector<int> next(kThreads, 0);  // each thread's messages arrive in its order
    int encrypted = 0;
    for (const auto& m : messages) {
        const Bytes& b = m.bytes;
        ASSERT_EQ(b.size(), 18u);
        if (m.type == msg::kKeyEvent) {
            ASSERT_EQ(b[1], 0);
            const uint32_t k = read32(b, 5);
            const int t = static_cast<int>(k >> 16), i = static_cast<int>(k & 0xFFFF);
            ASSERT_LT(t, kKeyThreads);
            // Comparing with a running count catches loss, repetition and reordering at once: if
            // index 7 went missing, 8 would meet an expected 7.
            ASSERT_EQ(i, next[t]++);
            ASSERT_EQ(b[2], i & 1);
            ASSERT_EQ(b[3] | b[4], 0);
            ASSERT_TRUE(allZero(b, 9));
            continue;
        }
        ASSERT_EQ(m.type, msg::kPointerEvent);
        Bytes body;
        if (b[1] == 1) {
            ++encrypted;
            // Each body decrypts by itself from the same initial vector, so a block mixed from two
            // events would not give the expected fields.
            body = oracle::Aes(false, key, iv, Bytes(b.begin() + 2, b.end()));
        } else {
            ASSERT_EQ(b[1], 0);
            body.assign(b.begin() + 2, b.end());
            ASSERT_TRUE(allZero(body, 5));
        }
        const int t = body[0];
        ASSERT_GE(t, kKeyThreads);
        ASSERT_LT(t, kThreads);
        ASSERT_EQ(body[3] << 8 | body[4], t);
        ASSERT_EQ(body[1] << 8 | body[2], next[t]++);
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread) << t;
    // Both forms really went out during the run (the controller switched often).
    EXPECT_GT(encrypted, 0);
    EXPECT_LT(encrypted, kPointerThreads * kPerThread);
    // The settings are static and outlive this test, so its lookup must not stay behind.
    PointerCipherSettings::Reset();
}

}  // namespace
