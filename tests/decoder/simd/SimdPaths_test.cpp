// Every decoder draws the same frame, and lists the same updates, with its
// vector loops as with the portable ones: on encoder-made vectors of every
// form, on damaged copies of them, and on every input of the decoder fuzzers'
// corpus (fuzz/corpus/decoder_<format>/, frames in the fuzzers' input layout).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "DecoderInput.h"
#include "SimdLevel.h"
#include "common/ByteReader.h"
#include "decoder/RMDecoder.h"
#include "decoder/SimdPaths.h"
#include "encoders/RgbImage.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "encoders/hermon/HermonEncoder.h"
#include "encoders/pilot3/Pilot3Encoder.h"
#include "encoders/yarkon/YarkonEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A test case takes one of two shapes, and DecodeWith tells them apart by whether frames is empty.
// The encoder-made cases fill width, height and payload; the corpus cases fill frames and
// capacity, and the encoding number is read from the outer Vector.
struct Vector {
    Vector(std::string n, int32_t e, int w, int h, Bytes p)
        : name(std::move(n)), encoding(e), width(w), height(h), payload(std::move(p)) {}
    std::string name;
    int32_t encoding;
    int width;
    int height;
    Bytes payload;
    // A fuzz input: several frames through one decoder into a frame buffer
    // of the input's capacity; then width, height and payload are unused.
    std::vector<Vector> frames;
    size_t capacity = 0;
};

// Columns up to the middle hold flat bands of 12 rows in two colours (rows 0 to 11 are 0x204060,
// rows 12 to 23 are 0xF0F0F0). The columns beyond change from pixel to pixel, so one picture gives
// an encoder both uniform and busy areas.
RgbImage Picture(int width, int height) {
    RgbImage image(static_cast<size_t>(width), static_cast<size_t>(height));
    for (size_t y = 0; y < image.height; ++y)
        for (size_t x = 0; x < image.width; ++x)
            image.set(x, y, x > image.width / 2 ? MakeRgb(uint32_t(x * 3), uint32_t(y * 5), uint32_t(x ^ y))
                                                : (y / 12 % 2 ? 0xF0F0F0 : 0x204060));
    return image;
}

std::vector<Vector> EncoderVectors() {
    std::vector<Vector> v;
    // 320x240 divides evenly into 16-pixel blocks. 200x72 does not: 200 = 12 * 16 + 8 and 72 = 4 *
    // 16 + 8, so a grid of such blocks ends half a block past the picture on both sides.
    for (auto [w, h] : {std::pair{320, 240}, std::pair{200, 72}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const RgbImage image = Picture(w, h);
        for (bool is420 : {false, true})
            for (bool vq : {false, true}) {
                ast2100_encoder::Options o;
                o.sampling = is420 ? ast2100_encoder::Sampling::k420 : ast2100_encoder::Sampling::k444;
                o.useVq = vq;
                const auto photo = ast2100_encoder::PhotoImage(w, h, 5);
                v.push_back({"ast2100_" + size + (is420 ? "_420" : "_444") + (vq ? "_vq" : ""), encoding::kAst2100,
                             w, h, ast2100_encoder::EncodeFrame(photo, o)});
                const auto desktop = ast2100_encoder::DesktopImage(w, h, 5);
                // The encoder gets photo as the earlier frame, but DecodeWith decodes this stream
                // alone over its fill pattern. Blocks the stream leaves out therefore keep the
                // pattern, and both forms have to leave out the same ones.
                o.previous = &photo;
                v.push_back({"ast2100_partial_" + size + (is420 ? "_420" : "_444") + (vq ? "_vq" : ""),
                             encoding::kAst2100, w, h, ast2100_encoder::EncodeFrame(desktop, o)});
                // The finest level: large coefficients, whose extra bits the
                // decoder's other coefficient form computes.
                o.previous = nullptr;
                o.lumaLevel = o.chromaLevel = 11;
                v.push_back({"ast2100_fine_" + size + (is420 ? "_420" : "_444") + (vq ? "_vq" : ""),
                             encoding::kAst2100, w, h, ast2100_encoder::EncodeFrame(desktop, o)});
            }
        {
            Bytes rgb;
            for (uint32_t p : image.pixels) rgb.insert(rgb.end(), {RedOf(p), GreenOf(p), BlueOf(p)});
            aspeed_jpeg_enc::FrameParams params;
            params.levelA = 3;
            v.push_back({"aspeed_jpeg_" + size, encoding::kAspeedJpeg, w, h,
                         aspeed_jpeg_enc::EncodeFrame(params, aspeed_jpeg_enc::MacroblocksFromRgb(rgb, w, h, params))});
        }
        for (auto depth : {hermon_encoder::Depth::k8Bit, hermon_encoder::Depth::k16Bit}) {
            const std::string bits = depth == hermon_encoder::Depth::k8Bit ? "8" : "16";
            v.push_back({"hermon_full" + bits + "_" + size, encoding::kHermon, w, h,
                         hermon_encoder::EncodeFullScreen(image, depth).payload});
            v.push_back({"hermon_tiles" + bits + "_" + size, encoding::kHermon, w, h,
                         hermon_encoder::EncodeTiles(image, depth, hermon_encoder::TilesCovering(size_t(w), size_t(h)))
                             .payload});
        }
        yarkonenc::Image y16(unsigned(w), unsigned(h), 0);
        for (unsigned yy = 0; yy < unsigned(h); ++yy)
            for (unsigned xx = 0; xx < unsigned(w); ++xx) y16.set(xx, yy, static_cast<uint16_t>(image.at(xx, yy) & 0x7FFF));
        for (auto coding : {yarkonenc::TileCoding::Raw, yarkonenc::TileCoding::Hextile})
            for (auto compression :
                 {yarkonenc::Compression::Plain, yarkonenc::Compression::Huffman, yarkonenc::Compression::Rle}) {
                yarkonenc::EncodeOptions options;
                options.coding = coding;
                options.compression = compression;
                v.push_back({"yarkon_" + std::to_string(int(coding)) + "_" + std::to_string(int(compression)) + "_" + size,
                             encoding::kYarkon, w, h, yarkonenc::EncodeImage(y16, options)});
            }
        // The 256-entry palette serves both the full-screen and the tiled 8-bit forms; the 4-bit
        // form below needs its own palette of 16.
        const auto palette = pilot3_encoder::MakePalette(image, 256);
        const auto tiles = pilot3_encoder::TilesCovering(size_t(w), size_t(h));
        v.push_back({"pilot3_planes32_" + size, encoding::kPilot3, w, h, pilot3_encoder::EncodePlanes(image, 32).payload});
        v.push_back({"pilot3_planes16_" + size, encoding::kPilot3, w, h, pilot3_encoder::EncodePlanes(image, 16).payload});
        v.push_back({"pilot3_index8_" + size, encoding::kPilot3, w, h, pilot3_encoder::EncodeIndex8(image, palette).payload});
        v.push_back({"pilot3_tile_planes32_" + size, encoding::kPilot3, w, h,
                     pilot3_encoder::EncodeTilePlanes(image, 32, tiles).payload});
        v.push_back({"pilot3_tile_planes16_" + size, encoding::kPilot3, w, h,
                     pilot3_encoder::EncodeTilePlanes(image, 16, tiles).payload});
        v.push_back({"pilot3_index4_" + size, encoding::kPilot3, w, h,
                     pilot3_encoder::EncodeIndex4(image, pilot3_encoder::MakePalette(image, 16), true).payload});
        v.push_back({"pilot3_tile_index8_" + size, encoding::kPilot3, w, h,
                     pilot3_encoder::EncodeTileIndex8(image, palette, true, tiles).payload});
    }
    // Pilot3 screens whose pixels end inside every vector step (and inside a byte of 4-bit indices).
    for (auto [w, h] : {std::pair{75, 29}, std::pair{1, 3}}) {
        // Taken as one run, 75x29 is 2175 pixels, which is 67 * 32 + 31: the longest possible
        // remainder after steps of 32, and likewise of 16 or 8. 1x3 is shorter than a step of
        // four. Both counts are odd, so the last byte of 4-bit indices is half used.
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const RgbImage image = Picture(w, h);
        const auto palette = pilot3_encoder::MakePalette(image, 256);
        v.push_back({"pilot3_planes32_" + size, encoding::kPilot3, w, h, pilot3_encoder::EncodePlanes(image, 32).payload});
        v.push_back({"pilot3_planes16_" + size, encoding::kPilot3, w, h, pilot3_encoder::EncodePlanes(image, 16).payload});
        v.push_back({"pilot3_index8_" + size, encoding::kPilot3, w, h, pilot3_encoder::EncodeIndex8(image, palette).payload});
        v.push_back({"pilot3_index4_" + size, encoding::kPilot3, w, h,
                     pilot3_encoder::EncodeIndex4(image, pilot3_encoder::MakePalette(image, 16), true).payload});
    }
    return v;
}

// Damaged copies: bits flipped, and cut short.
std::vector<Vector> Damaged(const std::vector<Vector>& clean) {
    std::vector<Vector> out;
    // The fixed seed gives the same damage on each run, so a failing name can be reproduced. The
    // generator runs on from one vector to the next, so adding or moving an encoder vector changes
    // the damage of those after it.
    std::mt19937 rng(99);
    for (const Vector& c : clean) {
        if (c.payload.size() < 16) continue;
        for (int k = 0; k < 3; ++k) {
            Vector d = c;
            d.name += "_damaged" + std::to_string(k);
            // Headers stay mostly whole, so the damage reaches the pixel loops.
            for (int f = 0; f < 4 + 8 * k; ++f) d.payload[16 + rng() % (d.payload.size() - 16)] ^= uint8_t(1u << (rng() % 8));
            // The copies get 4, 12 and 20 flips. The last one is cut to two thirds after its
            // flips, 300 bytes becoming 200, so some of its flips may go with the part removed.
            if (k == 2) d.payload.resize(d.payload.size() * 2 / 3);
            out.push_back(std::move(d));
        }
    }
    return out;
}

// More damaged AST2100 streams, whose units the two Huffman look-ups read:
// cut at many lengths, a random tail after a good head, random words after
// a header.
std::vector<Vector> Ast2100Streams(const std::vector<Vector>& clean) {
    std::vector<Vector> out;
    std::mt19937 rng(2100);
    for (const Vector& c : clean) {
        // The minimum of 64 bytes keeps the steps below valid: each cut is then really shorter
        // than the original, and byte 7 exists for the noise copy.
        if (c.encoding != encoding::kAst2100 || c.payload.size() < 64) continue;
        for (int k = 1; k < 16; ++k) {
            Vector cut = c;
            cut.name += "_cut" + std::to_string(k);
            // The 0 to 3 extra bytes make streams end at lengths that are not multiples of four as
            // well. With 64 bytes and k = 15 the longest result is 60 + 3 = 63, still one short of
            // the whole.
            cut.payload.resize(c.payload.size() * k / 16 + rng() % 4);
            out.push_back(std::move(cut));
        }
        for (int k = 0; k < 4; ++k) {
            Vector tail = c;
            tail.name += "_tail" + std::to_string(k);
            // The good head is one to four fifths of the stream: of 1000 bytes, the first 200,
            // 400, 600 or 800 stay.
            for (size_t i = c.payload.size() * (k + 1) / 5; i < tail.payload.size(); ++i)
                tail.payload[i] = static_cast<uint8_t>(rng());
            out.push_back(std::move(tail));
        }
        Vector noise = c;
        noise.name += "_noise";
        // The first four bytes stay as encoded, so the decoder still starts from a valid header
        // and meets the noise in the data after it.
        for (size_t i = 4; i < noise.payload.size(); ++i) noise.payload[i] = static_cast<uint8_t>(rng());
        // JPEG codes where blocks begin: a random word is mostly not one.
        noise.payload[7] &= 0x0F;
        out.push_back(std::move(noise));
    }
    return out;
}

// The frames of one decoder-fuzzer input (layout in fuzz/support/DecoderInput.h).
Vector FuzzInput(const std::string& name, int32_t number, const Bytes& bytes) {
    Vector v(name, number, 0, 0, {});
    ByteReader in(bytes.data(), bytes.size());
    uint32_t capacity = 0;
    // An input too short for the capacity comes back without frames. DecodeWith then runs it as a
    // single 0x0 picture with an empty payload, which is still a comparison.
    if (!in.be32(capacity)) return v;
    // The remainder allows any capacity from 0 to kMaxFrameBytes inclusive, so frame buffers too
    // small for the picture are tried too.
    v.capacity = capacity % (fuzz::kMaxFrameBytes + 1);
    for (int f = 0; f < fuzz::kMaxFrames; ++f) {
        uint16_t x, y, w, h;
        uint8_t level, mode, flags;
        uint32_t length;
        // The order of these reads is the input layout. Position, level and mode are read just to
        // step over them; a header cut short ends the list, and the frames before it are kept.
        if (!in.be16(x) || !in.be16(y) || !in.be16(w) || !in.be16(h) || !in.u8(level) || !in.u8(mode) ||
            !in.u8(flags) || !in.be32(length)) {
            break;
        }
        // A length larger than what is left is clamped, so a truncated input gives a shorter last
        // payload and not an error.
        const std::span<const uint8_t> payload = in.take(std::min<size_t>(length, in.remaining()));
        v.frames.emplace_back(name, number, static_cast<int16_t>(w), static_cast<int16_t>(h),
                              Bytes(payload.begin(), payload.end()));
        // The cursor block has to be stepped over for the next header to be read from the right
        // place: 13 - 2 bytes of fields, then two bytes for each cursor pixel, 512 for 16x16. The
        // frame is already stored, so a cut here does not lose it.
        if (flags & fuzz::kFlagCursor) {
            uint32_t cx, cy;
            uint8_t cw, ch, type;
            if (!in.be32(cx) || !in.be32(cy) || !in.u8(cw) || !in.u8(ch) || !in.u8(type)) break;
            in.take(std::min<size_t>(size_t{cw} * ch * 2, in.remaining()));
        }
    }
    return v;
}

std::vector<Vector> CorpusVectors() {
    std::vector<Vector> v;
    const std::pair<const char*, int32_t> decoders[] = {{"decoder_ast2100", encoding::kAst2100},
                                                        {"decoder_aspeed_jpeg", encoding::kAspeedJpeg},
                                                        {"decoder_hermon", encoding::kHermon},
                                                        {"decoder_yarkon", encoding::kYarkon},
                                                        {"decoder_pilot3", encoding::kPilot3}};
    std::error_code ec;
    for (auto [dir, number] : decoders) {
        const std::filesystem::path path = std::filesystem::path(MOVANI_FUZZ_CORPUS) / dir;
        // The error_code overload makes a missing directory an ordinary case that is skipped, not
        // an exception. If none of the directories is there, the list stays empty and the corpus
        // test reports a skip.
        if (!std::filesystem::is_directory(path, ec)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            v.push_back(FuzzInput(std::string(dir) + "/" + entry.path().filename().string(), number, bytes));
        }
    }
    return v;
}

struct Result {
    Bytes frame;
    std::vector<UpdateBlock> updates;
    // The outcomes of all Decode calls folded into one number, in order; see DecodeWith.
    int decoded = 0;
};

struct Form {
    simd_paths::Level level;
    bool gfni;
    bool avx512 = false;
};

// Every vector form this build has on this processor, above portable: each
// level, AVX2 with and without GFNI, and with GFNI and AVX-512.
std::vector<Form> VectorLevels() {
    // The portable form is left out because it is the reference. On a processor with no vector
    // level this list is empty, and ExpectSameBothWays then has nothing to compare.
    std::vector<Form> levels;
    for (auto level : {simd_paths::Level::kSse2, simd_paths::Level::kAvx2})
        if (level <= simd_paths::Supported()) levels.push_back({level, false});
    if (simd_paths::GfniSupported()) levels.push_back({simd_paths::Level::kAvx2, true});
    if (simd_paths::Avx512VbmiSupported()) levels.push_back({simd_paths::Level::kAvx2, true, true});
    return levels;
}

std::string Name(Form form) {
    const simd_paths::Level level = form.level;
    return std::string(level == simd_paths::Level::kAvx2 ? "avx2" : level == simd_paths::Level::kSse2 ? "sse2" : "portable") +
           (form.gfni ? "+gfni" : "") + (form.avx512 ? "+avx512" : "");
}

Result DecodeWith(const Vector& v, Form form) {
    LevelScope scope(form.level, form.gfni, form.avx512);
    Result r;
    const std::vector<Vector> single{v};
    const std::vector<Vector>& frames = v.frames.empty() ? single : v.frames;
    if (v.frames.empty()) {
        // Rounded up for the block formats; a pattern shows pixels left alone.
        const size_t w = (size_t(v.width) + 31) / 32 * 32;
        const size_t h = (size_t(v.height) + 31) / 32 * 32;
        r.frame.assign(w * h * 4, 0xA5);
    } else {
        r.frame.assign(v.capacity, 0xA5);
    }
    Bytes payload(kPayloadBufferSize, 0);
    std::vector<UpdateBlock> blocks(kUpdateBlockCapacity);
    RMDecoder* decoder = nullptr;
    for (const Vector& f : frames) {
        Decodeinfo info;
        info.width = static_cast<int16_t>(f.width);
        info.height = static_cast<int16_t>(f.height);
        info.encoding = v.encoding;
        // The screen hands the decoder magnitudes.
        if (info.width < 0) info.width = static_cast<int16_t>(-info.width);
        if (info.height < 0) info.height = static_cast<int16_t>(-info.height);
        if (decoder == nullptr) decoder = RMDecoder::GetDecoder(info, payload.data(), r.frame.data(), r.frame.size());
        if (decoder == nullptr) break;
        decoder->info = info;
        std::copy(f.payload.begin(), f.payload.end(), payload.begin());
        // Not the stream's bytes: a pattern there, not zeros, shows a form
        // that reads past the payload's length.
        const size_t past = std::min<size_t>(payload.size() - f.payload.size(), 4096);
        std::fill_n(payload.begin() + static_cast<std::ptrdiff_t>(f.payload.size()), past, 0xA5);
        decoder->payloadLength = static_cast<uint32_t>(f.payload.size());
        UpdateBlocks_t updates{0, blocks.data()};
        int decoded;
        try {
            decoded = decoder->Decode(updates);
        } catch (...) {
            decoded = -1;
        }
        r.decoded = r.decoded * 4 + decoded + 1;
        r.updates.insert(r.updates.end(), blocks.begin(),
                         blocks.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(updates.count, kUpdateBlockCapacity)));
    }
    delete decoder;
    return r;
}

// Every vector level against the portable loops.
void ExpectSameBothWays(const std::vector<Vector>& vectors) {
    for (const Vector& v : vectors) {
        // The reference is decoded once per vector and reused for all the vector forms.
        const Result slow = DecodeWith(v, {simd_paths::Level::kPortable, false});
        for (const Form level : VectorLevels()) {
            const Result fast = DecodeWith(v, level);
            const std::string name = v.name + " at " + Name(level);
            EXPECT_EQ(fast.decoded, slow.decoded) << name;
            // This one is an ASSERT because the loop below indexes both lists by the length of the
            // first. A failure leaves this function, so the remaining vectors of the group are not
            // tried.
            ASSERT_EQ(fast.updates.size(), slow.updates.size()) << name;
            for (size_t i = 0; i < fast.updates.size(); ++i) {
                const UpdateBlock& a = fast.updates[i];
                const UpdateBlock& b = slow.updates[i];
                EXPECT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height)
                    << name << " entry " << i;
            }
            // Both frames were sized from the same vector, so the three-iterator form cannot run
            // past the second one. At four bytes per pixel, a first difference at byte 1000 is in
            // pixel 250.
            const auto diff = std::mismatch(fast.frame.begin(), fast.frame.end(), slow.frame.begin());
            EXPECT_TRUE(diff.first == fast.frame.end())
                << name << ": frames differ first at byte " << (diff.first - fast.frame.begin());
        }
    }
}

// The switch the other decoders ask stays what it was; levels clamp to what
// the processor has, and the best one is the default.
TEST(SimdPaths, LevelsAndTheSwitch) {
    using simd_paths::Level;
    // This holds only if tests run earlier in the same process have put the level back, which
    // LevelScope does when it ends.
    EXPECT_EQ(simd_paths::Current(), simd_paths::Supported());
    EXPECT_TRUE(simd_paths::Enabled());
    simd_paths::SetEnabled(false);
    EXPECT_EQ(simd_paths::Current(), Level::kPortable);
    simd_paths::SetEnabled(true);
    EXPECT_EQ(simd_paths::Current(), simd_paths::Supported());
    {
        LevelScope scope(Level::kPortable);
        EXPECT_FALSE(simd_paths::Enabled());
    }
    {
        // Asking for AVX2 is allowed on any processor: one with just SSE2 reports kSse2, and one
        // with neither reports kPortable, for which Enabled() is false.
        LevelScope scope(Level::kAvx2);
        EXPECT_EQ(simd_paths::Current(), simd_paths::Supported());
        EXPECT_EQ(simd_paths::Enabled(), simd_paths::Supported() != Level::kPortable);
    }
    // A level below the best can be told from clamping only where the best is higher, hence the
    // condition.
    if (simd_paths::Supported() == Level::kAvx2) {
        LevelScope scope(Level::kSse2);
        EXPECT_EQ(simd_paths::Current(), Level::kSse2);
        EXPECT_TRUE(simd_paths::Enabled());
    }
    EXPECT_EQ(simd_paths::Current(), simd_paths::Supported());
}

TEST(SimdPaths, SameFramesOnEncoderVectors) {
    const std::vector<Vector> vectors = EncoderVectors();
    // The three groups are separate calls, so an ASSERT that ends one of them does not stop the
    // others.
    ExpectSameBothWays(vectors);
    ExpectSameBothWays(Damaged(vectors));
    ExpectSameBothWays(Ast2100Streams(vectors));
}

TEST(SimdPaths, SameFramesOnFuzzCorpus) {
    const std::vector<Vector> vectors = CorpusVectors();
    // A skip keeps a tree without the corpus from looking like a passed comparison.
    if (vectors.empty()) GTEST_SKIP() << "no fuzz corpus in this tree";
    ExpectSameBothWays(vectors);
}

}  // namespace
