// The decoder against the plain rules on sound, damaged and made-up payloads,
// at every vector level and with the plain loops: every pixel, every update entry and the
// result must be the same. (In the messages, simd 12 is AVX2 with the AVX-512 loops.)
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "DecoderInfo.h"
#include "DecoderRun.h"
#include "ReferenceYarkon.h"
#include "SimdLevel.h"
#include "decoder/SimdPaths.h"
#include "decoder/yarkon/YarkonFormat.h"
#include "decoder/yarkon/YarkonVideoDecoder.h"
#include "encoders/yarkon/YarkonEncoder.h"

namespace {

using yarkon_ref::Bytes;
using yarkonenc::Compression;
using yarkonenc::TileCoding;

constexpr uint8_t kSentinel = decoder_run::kUntouched;

struct Geometry {
    int16_t width;
    int16_t height;
    size_t capacity;
};

void Compare(const Bytes& payload, Geometry g, const std::string& what) {
    SCOPED_TRACE(what);
    const yarkon_ref::Decoded want = yarkon_ref::ReferenceDecode(payload, g.width, g.height, Bytes(g.capacity, kSentinel));
    // Every level this processor has (SetLevel clamps to it), AVX2 with and
    // without the AVX-512 loops, and the plain loops.
    for (const auto& [level, avx512] : {std::pair{simd_paths::Level::kAvx2, true}, std::pair{simd_paths::Level::kAvx2, false},
                                        std::pair{simd_paths::Level::kSse2, false},
                                        std::pair{simd_paths::Level::kPortable, false}}) {
        const LevelScope scope(level, avx512, avx512);
        const int simd = static_cast<int>(simd_paths::Current()) + (simd_paths::Avx512Vbmi() ? 10 : 0);
        decoder_run::DecodeRun<YarkonVideoDecoder> run(ScreenInfo(encoding::kYarkon, g.width, g.height), g.capacity);
        const int result = run.Decode(payload);
        ASSERT_EQ(result, want.result) << "simd " << simd;
        ASSERT_EQ(run.updates.count, want.updates.size()) << "simd " << simd;
        for (size_t i = 0; i < want.updates.size(); ++i) {
            const UpdateBlock& a = run.blocks[i];
            const UpdateBlock& b = want.updates[i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height)
                << "simd " << simd << ", entry " << i;
        }
        ASSERT_TRUE(std::equal(want.frame.begin(), want.frame.end(), run.frame.data())) << "simd " << simd;
    }
}

// Flat areas, window-like rectangles of every size, text-like dots and noise.
yarkonenc::Image Screen(unsigned w, unsigned h, std::mt19937& rng) {
    yarkonenc::Image img(w, h, static_cast<uint16_t>(rng()));
    for (int k = 0; k < 30; ++k) {
        const unsigned x0 = rng() % w, y0 = rng() % h, rw = 1 + rng() % 40, rh = 1 + rng() % 40;
        const auto colour = static_cast<uint16_t>(rng() % 4 == 0 ? rng() : rng() % 3);
        const unsigned style = rng() % 4;
        for (unsigned y = y0; y < std::min(h, y0 + rh); ++y)
            for (unsigned x = x0; x < std::min(w, x0 + rw); ++x) {
                if (style == 0) img.set(x, y, static_cast<uint16_t>(rng()));  // noise
                else if (style == 1 && rng() % 3 != 0) continue;               // dots
                else img.set(x, y, colour);
            }
    }
    return img;
}

// A tile list of made-up records: any flags, subrectangles of any position
// and size, lengths that may disagree with the data.
Bytes MadeUpList(std::mt19937& rng) {
    std::vector<yarkonenc::TileRecord> records;
    const unsigned n = rng() % 40;
    for (unsigned i = 0; i < n; ++i) {
        yarkonenc::TileRecord r{static_cast<uint8_t>(rng() % 20), static_cast<uint8_t>(rng() % 20), {}};
        const auto flags = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() & ~yarkon::kRaw);
        r.data.push_back(flags);
        const unsigned extra = rng() % 3 == 0 ? rng() % 600 : 5 + 4 * (rng() % 60);
        for (unsigned k = 0; k < extra; ++k) r.data.push_back(static_cast<uint8_t>(rng()));
        // A count byte that fits the records that follow, most of the time.
        const size_t countAt = 1 + ((flags & yarkon::kBackgroundSpecified) ? 2 : 0) +
                               ((flags & yarkon::kForegroundSpecified) ? 2 : 0);
        const size_t record = (flags & yarkon::kSubrectsColoured) ? 4 : 2;
        if (countAt < r.data.size() && rng() % 4 != 0)
            r.data[countAt] = static_cast<uint8_t>(std::min<size_t>(255, (r.data.size() - countAt - 1) / record));
        records.push_back(std::move(r));
    }
    return yarkonenc::BuildTileList(static_cast<uint8_t>(rng() % 3), rng(), records);
}

Bytes Damaged(Bytes payload, std::mt19937& rng) {
    if (payload.empty()) return payload;
    switch (rng() % 3) {
        case 0:
            payload.resize(rng() % payload.size());
            break;
        case 1:
            for (int k = 0; k < 6; ++k) payload[rng() % payload.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        default:
            for (int k = 0; k < 3; ++k) payload[rng() % payload.size()] = static_cast<uint8_t>(rng());
            break;
    }
    return payload;
}

Geometry SomeGeometry(unsigned w, unsigned h, std::mt19937& rng) {
    // The rectangle as coded, one cut short or wider, and a frame smaller than the rectangle.
    auto width = static_cast<int16_t>(rng() % 3 == 0 ? 1 + rng() % (w + 40) : w);
    auto height = static_cast<int16_t>(rng() % 3 == 0 ? 1 + rng() % (h + 40) : h);
    if (width == 1 && height == 1) width = 2;  // that one throws, tested on its own
    size_t capacity = size_t(width) * size_t(height) * 4;
    if (rng() % 4 == 0) capacity = 1 + rng() % capacity;
    return {width, height, capacity};
}

TEST(YarkonDifferential, EncodedScreensSoundAndDamaged) {
    std::mt19937 rng(777);
    for (int round = 0; round < 24; ++round) {
        // Large enough, some of them, for the long-output paths of both coders.
        const unsigned w = round % 4 == 0 ? 200 + rng() % 120 : 16 + rng() % 150;
        const unsigned h = round % 4 == 0 ? 150 + rng() % 100 : 16 + rng() % 120;
        const yarkonenc::Image image = Screen(w, h, rng);
        for (TileCoding coding : {TileCoding::Raw, TileCoding::Hextile}) {
            for (Compression compression : {Compression::Plain, Compression::Huffman, Compression::Rle}) {
                yarkonenc::EncodeOptions options;
                options.coding = coding;
                options.compression = compression;
                options.fullScreen = rng() % 2 == 0;
                const Bytes payload = yarkonenc::EncodeImage(image, options);
                const std::string what = "round " + std::to_string(round) + ", coding " +
                                         std::to_string(int(coding)) + ", compression " +
                                         std::to_string(int(compression));
                Compare(payload, SomeGeometry(w, h, rng), what);
                for (int d = 0; d < 3; ++d) Compare(Damaged(payload, rng), SomeGeometry(w, h, rng), what + ", damaged");
            }
        }
    }
}

// A run-length list longer than the decoder holds (kBufferSize): raw tiles
// painting the screen twice over in two colours, the second coat cut where
// the list is cut. Half of it gets there, one tile partly.
TEST(YarkonDifferential, RunLengthListLongerThanTheDecoderHolds) {
    constexpr unsigned kColumns = 120;
    constexpr unsigned kRows = 68;
    std::vector<yarkonenc::TileRecord> records;
    for (uint8_t colour : {0x11, 0x5A}) {
        for (unsigned t = 0; t < kColumns * kRows; ++t) {
            yarkonenc::TileRecord r{static_cast<uint8_t>(t % kColumns), static_cast<uint8_t>(t / kColumns), {}};
            r.data.assign(1 + yarkon::kRawTileBytes, colour);
            r.data[0] = yarkon::kRaw;
            records.push_back(std::move(r));
        }
    }
    const Bytes list = yarkonenc::BuildTileList(0, 0, records);
    ASSERT_GT(list.size(), yarkon::kBufferSize);
    ASSERT_LT(list.size(), 2 * size_t{yarkon::kBufferSize});
    Compare(yarkonenc::WrapPayload(list, Compression::Rle), {1920, 1080, size_t{1920} * 1080 * 4}, "run-length");
}

TEST(YarkonDifferential, MadeUpTileListsPlainAndCompressed) {
    std::mt19937 rng(31337);
    for (int round = 0; round < 300; ++round) {
        const Bytes list = MadeUpList(rng);
        const auto compression = static_cast<Compression>(round % 3);
        Bytes payload = yarkonenc::WrapPayload(list, compression);
        if (round % 5 == 0) payload = Damaged(payload, rng);
        Compare(payload, SomeGeometry(320, 320, rng), "round " + std::to_string(round));
    }
}

}  // namespace
