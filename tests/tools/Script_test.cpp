/*
 * Parses short scripts in memory and checks the bytes their steps carry, so nothing is sent. Both
 * tests go through one helper that joins the step bytes or hands back the parser's reason.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "LoopbackSession.h"
#include "TempDir.h"
#include "testctl/Script.h"

using testctl::Bytes;
using testctl::Script;

namespace {

// An empty result means a refused script or one without bytes to send; `error` tells them apart.
Bytes SentBy(const std::string& text, std::string* error = nullptr) {
    Script script;
    std::string why;
    if (!Script::Parse(text, script, why)) {
        if (error != nullptr) *error = why;
        return {};
    }
    Bytes out;
    for (const testctl::Step& s : script.steps()) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return out;
}

TEST(ScriptSendUpdate, PayloadFromHexFileOrNoneWithItsLength) {
    TempDir dir;
    std::string path = dir.file("payload.bin");
    // The explicit length keeps the zero byte, where a C string would end.
    std::ofstream(path, std::ios::binary) << std::string("\x01\x00\xff", 3);
    EXPECT_EQ(SentBy("send-update 1 2 640 480 96 0 0a0b"), UpdateMessage(1, 2, 640, 480, 96, 0, 2, {10, 11}));
    EXPECT_EQ(SentBy("send-update 0 0 8 8 88 4 @" + path), UpdateMessage(0, 0, 8, 8, 88, 4, 3, {1, 0, 255}));
    EXPECT_EQ(SentBy("send-update 0 0 65535 16 87 0 -"), UpdateMessage(0, 0, 65535, 16, 87, 0, 0, {}));
}

TEST(ScriptSendUpdate, BadLinesAreRefusedWithTheirNumber) {
    for (const char* line : {"send-update 0 0 8 8 96 0", "send-update 0 0 8 8 96 0 0g", "send-update 0 0 8 8 96 0 @/no/such/file"}) {
        std::string error;
        // The valid first line makes the expected number 2.
        EXPECT_TRUE(SentBy(std::string("sleep 1\n") + line, &error).empty()) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

}  // namespace
