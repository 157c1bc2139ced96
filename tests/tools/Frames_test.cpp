// Every generated frame is one its decoder takes whole and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "decoder/RMDecoder.h"
#include "framegen/Frames.h"

namespace {

// Carries the format under test; the suite below runs once for each entry of framegen::Formats().
class Generated : public ::testing::TestWithParam<framegen::Format> {};

TEST_P(Generated, DecodesWholeAndDrawsThePicture) {
    const framegen::Format& f = GetParam();
    constexpr int kWidth = 96;
    constexpr int kHeight = 64;
    auto payload = framegen::EncodePayload(f.name, kWidth, kHeight, 3);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(payload.has_value());
    ASSERT_LE(payload->size(), kPayloadBufferSize);
    // Sized to the full payload capacity rather than to this payload; the bytes behind the payload
    // stay zero, and the decoder learns the real size from `payloadLength`.
    std::vector<unsigned char> buffer(kPayloadBufferSize);
    std::copy(payload->begin(), payload->end(), buffer.begin());
    // Holds 96 x 64 x 4 = 24576 bytes, all zero at first, so a nonzero byte at the end shows that
    // something was drawn.
    std::vector<unsigned char> frame(size_t{kWidth} * kHeight * 4);
    Decodeinfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.encoding = f.encoding;
    // The handle is static, so a decoder left behind by an earlier test stops this one here.
    ASSERT_EQ(RMDecoder::DecoderHandle, nullptr);
    std::unique_ptr<RMDecoder> decoder(RMDecoder::GetDecoder(info, buffer.data(), frame.data(), frame.size()));
    ASSERT_NE(decoder, nullptr);
    decoder->payloadLength = static_cast<uint32_t>(payload->size());
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    // Starts with a count of 0 over an array of full capacity, so a count above 0 comes from the
    // decoder.
    UpdateBlocks_t updates{0, blocks.data()};
    EXPECT_EQ(decoder->Decode(updates), 1);
    // The older ASPEED format names no changed blocks.
    if (f.encoding != encoding::kAspeedJpeg) {
        EXPECT_GT(updates.count, 0u);
    }
    EXPECT_TRUE(std::any_of(frame.begin(), frame.end(), [](unsigned char b) { return b != 0; }));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, Generated, ::testing::ValuesIn(framegen::Formats()), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest takes only letters, digits and underscores in these names: "aspeed-jpeg" becomes
    // "aspeed_jpeg".
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// Bad input comes back as an empty optional, not as an exception, so callers must check before
// they dereference.
TEST(Generated, UnknownFormatsAndSizesGiveNothing) {
    EXPECT_FALSE(framegen::EncodePayload("none", 16, 16, 1));
    EXPECT_FALSE(framegen::EncodePayload("yarkon", 0, 16, 1));
    // A plane of 3 x 3 pixels has 9 bits, which do not fill whole bytes.
    EXPECT_FALSE(framegen::EncodePayload("pilot3", 3, 3, 1)) << "bit planes need whole bytes";
    // An unknown name gives encoding 0 here.
    EXPECT_EQ(framegen::EncodingOf("none"), 0);
    EXPECT_EQ(framegen::EncodingOf("hermon16"), encoding::kHermon);
}

}  // namespace
