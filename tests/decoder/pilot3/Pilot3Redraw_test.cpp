// The earlier ways of drawing, kept here: tiles one at a time through the
// tile buffer, text cell by cell onto a cleared screen, palette pixels one by
// one. The faster ways must give the same frame and update list on any input,
// however damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "common/ByteReader.h"
#include "decoder/SimdPaths.h"
#include "decoder/pilot3/BitPlanes.h"
#include "decoder/pilot3/Pilot3VideoDecoder.h"
#include "decoder/pilot3/RunLength.h"
#include "encoders/pilot3/Pilot3Encoder.h"
#include "DecoderInfo.h"
#include "DecoderRun.h"
#include "SimdLevel.h"

namespace {
using Bytes = std::vector<uint8_t>;
using namespace pilot3;

using decoder_run::kUntouched;

Decodeinfo Info(int16_t width, int16_t height) { return ScreenInfo(encoding::kPilot3, width, height); }

// What one way of drawing leaves behind: the frame's bytes, the update list in order and the
// returned value. Two ways count as equal only if all three agree.
struct Outcome {
    Bytes frame;
    std::vector<UpdateBlock> updates;
    int result = 0;
};

// The size check is an ASSERT because the loop indexes both lists by the first one's length. It
// returns from this helper alone, so the caller goes on and has to look for failures itself.
void ExpectSame(const Outcome& a, const Outcome& b, const std::string& what) {
    EXPECT_EQ(a.result, b.result) << what;
    EXPECT_EQ(a.frame, b.frame) << what;
    ASSERT_EQ(a.updates.size(), b.updates.size()) << what;
    for (size_t i = 0; i < a.updates.size(); ++i) {
        EXPECT_EQ(a.updates[i].x, b.updates[i].x) << what << ", update " << i;
        EXPECT_EQ(a.updates[i].y, b.updates[i].y) << what << ", update " << i;
        EXPECT_EQ(a.updates[i].width, b.updates[i].width) << what << ", update " << i;
        EXPECT_EQ(a.updates[i].height, b.updates[i].height) << what << ", update " << i;
    }
}

// A fresh decoder on a guarded frame and payload, which ends where the
// payload does; `prelude` (if any) is decoded first so that a kept palette
// carries over.
struct TileRun : decoder_run::SharedPayloadRun<Pilot3VideoDecoder> {
    // The payload room is the largest of the payload, the prelude and a bare header with palette,
    // because TileAtATime later decodes such a palette payload in the same buffer.
    TileRun(Decodeinfo info, size_t frameBytes, const Bytes& bytes, const Bytes& prelude)
        : SharedPayloadRun(info, frameBytes, std::max({bytes.size(), prelude.size(), kHeaderSize + kPaletteSize})) {
        if (!prelude.empty()) Decode(prelude);
        // Clearing after the prelude removes its pixels, so only the decoder's kept state carries
        // over into the comparison.
        frame.Clear();
        Load(bytes);
    }
    Outcome Result(int result) const { return {Frame(), Updates(), result}; }
};

// The earlier decoding of a tile payload: each tile decoded into the tile
// buffer and copied into the frame by SetRect, one after the other.
int TileAtATime(TileRun& run, size_t payloadSize) {
    // Reading stops at kPayloadBufferSize even if the payload is longer.
    ByteReader reader(run.payload.data(), std::min(payloadSize, kPayloadBufferSize));
    uint8_t kind = 0;
    uint8_t depth = 0;
    uint8_t mode = 0;
    uint32_t length = 0;
    // The header is ten bytes: kind, depth, mode, three skipped bytes and a big-endian length. A
    // payload too short for it draws nothing and still gives 1.
    if (!reader.u8(kind) || !reader.u8(depth) || !reader.u8(mode) || !reader.skip(3) || !reader.be32(length)) return 1;
    const bool hasPalette = (mode == kModeGraphics && depth == kDepthIndex8) || depth == kDepthIndex4WithPalette;
    size_t headerSize = kHeaderSize;
    if (hasPalette) {
        const std::span<const uint8_t> entries = reader.take(kPaletteSize);
        // An empty span means the palette is cut short; the payload then draws nothing and the
        // palette stays as it was.
        if (entries.empty()) return 1;
        headerSize += kPaletteSize;
        // The palette reaches the decoder through a full screen without pixels.
        const Bytes original(run.payload.data(), run.payload.data() + payloadSize);
        // Zero-filled, so the mode byte stays 0. The entries are copied in before Decode runs,
        // since they are read from the payload buffer that Decode is about to fill.
        Bytes withPalette(kHeaderSize + kPaletteSize);
        withPalette[kKindOffset] = kKindFullScreen;
        withPalette[kDepthOffset] = kDepthIndex8;
        std::copy(entries.begin(), entries.end(), withPalette.begin() + kHeaderSize);
        StoreBE32(withPalette.data() + kLengthOffset, static_cast<uint32_t>(withPalette.size()));
        run.Decode(withPalette);
        // The reader still points into this buffer, so the original bytes must be back before
        // rest() is used below. The list is then emptied so that an entry of the palette screen is
        // not counted as a tile.
        std::copy(original.begin(), original.end(), run.payload.data());
        run.updates.count = 0;
    }
    // The length field counts from the start of the payload. A value below the header size gives 0
    // data bytes here instead of wrapping around, and a value that is too large is cut to the
    // bytes present.
    const size_t dataLength = length > headerSize ? length - headerSize : 0;
    std::span<const uint8_t> data = reader.rest();
    data = data.first(std::min(dataLength, data.size()));
    if (kind == kKindFullScreen || data.empty()) return 1;

    ByteReader tiles(data);
    uint16_t tileCount = 0;
    if (!tiles.le16(tileCount)) return 1;
    const bool compressed = depth == kDepthPlanes32 || depth == kDepthPlanes16;
    if (!compressed && depth != kDepthIndex8) return 1;
    const size_t planeCount = depth == kDepthPlanes32 ? 32 : 16;
    // The pixels start after as many headers as the count declares, even if fewer are present. A
    // damaged count therefore moves the start of the pixel data as well.
    const size_t pixelStart = kTileCountSize + kTileHeaderSize * tileCount + kTileListGap;
    size_t pos = pixelStart;
    Bytes planes(PlaneAreaSize(kTilePixels, planeCount));
    Bytes tile(kTilePixels * 4);
    for (size_t i = 0; i < tileCount; ++i) {
        uint8_t row = 0, column = 0, width = 0, height = 0;
        if (!tiles.u8(row) || !tiles.u8(column) || !tiles.u8(width) || !tiles.u8(height)) break;
        // A cut header or a tile of another size ends the whole list, while the tiles drawn before
        // it stay.
        if (width != kTileSide || height != kTileSide) break;
        if (compressed) {
            // Compressed tiles have no fixed place: pos carries on from one tile to the next, so a
            // tile that fills less than its plane area leaves no start for its successor and ends
            // the list.
            if (RunLengthDecode(data, pos, planes) < planes.size()) break;
            AssemblePlanes(planes, kTilePixels, planeCount, 0, kTilePixels, tile);
        } else {
            // Uncompressed tiles are found by their number, 1024 indices each. The offset is
            // compared with the size first, so that the subtraction after it cannot wrap.
            const size_t offset = pixelStart + i * kTilePixels;
            if (offset > data.size() || data.size() - offset < kTilePixels) break;
            run.decoder.ConvertVierwerPixelFormat(8, data.subspan(offset, kTilePixels), tile);
        }
        // A tile that SetRect refuses gets no entry, but the list goes on. The entry holds column
        // and row counted in tiles, with the size in pixels.
        if (run.decoder.SetRect(row, column, tile)) AppendUpdate(run.updates, {column, row, 32, 32});
    }
    return 1;
}

// Tile lists in rows and out of order, along and across the frame's edges,
// with repeats, then damaged: bytes flipped, cut, tile headers changed.
TEST(Pilot3TileRuns, DrawTheSameAsOneTileAtATime) {
    using namespace pilot3_encoder;
    std::mt19937 random(23);
    // Vectors 512 and 256 bits wide where the processor has them, 128 bits, none.
    const struct {
        int paths;
        bool avx512;
    } levels[] = {{2, true}, {2, false}, {1, false}, {0, false}};
    for (const auto [paths, avx512] : levels) {
        const LevelScope scope(static_cast<simd_paths::Level>(paths), true, avx512);
        for (int round = 0; round < 100; ++round) {
            const size_t width = 1 + random() % 200;
            const size_t height = 1 + random() % 120;
            RgbImage image(256, 160);
            const uint32_t flat = random() & 0xFFFFFF;
            // About three quarters of the pixels share one colour, so the planes hold both runs
            // and noise.
            for (uint32_t& p : image.pixels) p = random() % 4 == 0 ? random() & 0xFFFFFF : flat;
            // The tiles cover up to 63 pixels more than the screen each way, so some cross its
            // right or bottom edge and some lie wholly outside.
            std::vector<TilePosition> positions = TilesCovering(width + random() % 64, height + random() % 64);
            if (random() % 3 == 0) std::shuffle(positions.begin(), positions.end(), random);
            if (random() % 3 == 0 && !positions.empty()) positions.push_back(positions[random() % positions.size()]);
            if (random() % 4 == 0) positions.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
            const Palette palette = MakePalette(image, 256);
            const int form = static_cast<int>(random() % 4);
            Bytes prelude;
            Bytes payload;
            if (form == 0) payload = EncodeTilePlanes(image, 32, positions, 1 + random() % 3000).payload;
            if (form == 1) payload = EncodeTilePlanes(image, 16, positions, 1 + random() % 3000).payload;
            if (form == 2) payload = EncodeTileIndex8(image, palette, true, positions).payload;
            if (form == 3) {
                payload = EncodeTileIndex8(image, palette, false, positions).payload;
                // This form carries no palette, so both decoders first get one from a small screen
                // of 8-bit indices.
                prelude = EncodeIndex8(RgbImage(8, 1), palette).payload;
            }
            if (random() % 2 == 0) {
                const int flips = static_cast<int>(random() % 6);
                for (int i = 0; i < flips; ++i) payload[random() % payload.size()] = static_cast<uint8_t>(random());
            }
            if (random() % 3 == 0) payload.resize(random() % payload.size());
            // Without a palette, the count is at bytes 10 and 11 and the first tile header at 12
            // to 15. Bytes 14 to 19 are thus the first tile's width and height and the whole
            // second header; with a palette they fall inside its entries.
            if (random() % 4 == 0 && payload.size() > 20) payload[14 + random() % 6] = static_cast<uint8_t>(random());
            // In a quarter of the rounds the frame is cut at any byte, so it may end within a tile
            // line or even within a pixel.
            const size_t frameBytes = random() % 4 == 0 ? 1 + random() % (width * height * 4) : width * height * 4;
            const Decodeinfo info = Info(static_cast<int16_t>(width), static_cast<int16_t>(height));

            TileRun runs(info, frameBytes, payload, prelude);
            // Each way gets its own decoder, frame and payload copy, so neither sees a palette or
            // pixels left by the other.
            const Outcome now = runs.Result(runs.decoder.Decode(runs.updates));
            TileRun before(info, frameBytes, payload, prelude);
            const Outcome then = before.Result(TileAtATime(before, payload.size()));
            ExpectSame(now, then, "round " + std::to_string(round) + " (paths " + std::to_string(paths) +
                                      (avx512 ? " with AVX-512" : "") + ")" + ", form " +
                                      std::to_string(form) + ", " + std::to_string(width) + " x " + std::to_string(height));
            // This leaves only the rounds of the current level. HasFailure stays true for the
            // whole test, so each later level still runs one round.
            if (testing::Test::HasFailure()) break;
        }
    }
}

// Palette pixels of 8-bit and 4-bit indices, at every vector level (chosen as
// the decoder starts a payload): every length and room.
TEST(Pilot3TileRuns, PalettePixelsMatchThePortableLoop) {
    std::mt19937 random(5);
    // A full screen of 8-bit indices with a palette and no pixels.
    Bytes payload(kHeaderSize + kPaletteSize);
    // The random fill comes first and gives the palette its entries; the header fields are then
    // written over it.
    for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
    payload[kKindOffset] = kKindFullScreen;
    payload[kDepthOffset] = kDepthIndex8;
    payload[kModeOffset] = kModeGraphics;
    StoreBE32(payload.data() + kLengthOffset, static_cast<uint32_t>(payload.size()));
    Bytes index(100);
    for (uint8_t& b : index) b = static_cast<uint8_t>(random());
    const struct {
        simd_paths::Level level;
        bool avx512;
    } levels[] = {{simd_paths::Level::kAvx2, true}, {simd_paths::Level::kSse2, false}, {simd_paths::Level::kPortable, false}};
    for (const unsigned char bits : {8, 4}) {
        // Past 64 pixels and 32 bytes, the steps of the widest loops.
        for (size_t n = 0; n <= index.size(); n += 1 + n / 8) {
            // A byte holds one 8-bit index or two 4-bit ones, so 10 bytes make 10 or 20 pixels.
            const size_t pixels = bits == 8 ? n : 2 * n;
            // Room for every pixel, then with three spare bytes that hold no further pixel, then
            // for half of them, and last 37 bytes, which hold 9 whole pixels and leave one byte
            // over.
            for (size_t room : {pixels * 4, pixels * 4 + 3, pixels * 2, size_t{37}}) {
                Bytes results[std::size(levels)];
                for (size_t l = 0; l < std::size(levels); ++l) {
                    // The level must be set before the payload is decoded, because the decoder
                    // picks its loops then.
                    const LevelScope scope(levels[l].level, true, levels[l].avx512);
                    TileRun run(Info(8, 1), 32, payload, {});
                    run.decoder.Decode(run.updates);
                    // The eight bytes past the room are compared too, so a vector loop that writes
                    // beyond it differs from the portable one.
                    Bytes out(room + 8, kUntouched);
                    const size_t written =
                        run.decoder.ConvertVierwerPixelFormat(bits, std::span(index).first(n), std::span(out).first(room));
                    EXPECT_EQ(written, std::min(pixels, room / 4));
                    results[l] = out;
                }
                for (size_t l = 0; l + 1 < std::size(levels); ++l) {
                    EXPECT_EQ(results[l], results[std::size(levels) - 1])
                        << int{bits} << "-bit, " << n << " bytes, room " << room << ", level " << l;
                }
            }
        }
    }
}
// Text cell by cell: the screen cleared, then each cell's set bits drawn white.
Bytes CellByCell(const Bytes& data, size_t width, size_t height, size_t frameBytes) {
    Bytes frame(frameBytes, kUntouched);
    // The data must be at least as long as the font, or this subtraction wraps. An odd byte left
    // over is dropped by the division, and the font is then found straight after the whole cells.
    const size_t cells = (data.size() - kFontSize) / kCellBytes;
    const uint8_t* font = data.data() + cells * kCellBytes;
    // Only whole pixels are cleared and drawn; with a frame of 10 bytes that is 2 pixels, and the
    // last 2 bytes stay untouched.
    const size_t drawable = std::min(width * height, frameBytes / 4);
    std::fill(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(drawable * 4), uint8_t{0});
    for (size_t j = 0; j < cells; ++j) {
        // A text row has 80 cells whatever the screen's width: cell 81 starts at x 8, y 16.
        const size_t left = 8 * (j % 80);
        const size_t top = 16 * (j / 80);
        for (size_t r = 0; r < 16; ++r) {
            for (size_t b = 0; b < 8; ++b) {
                const size_t index = (top + r) * width + left + b;
                // The column check is needed besides the index check, since a cell right of a
                // narrow screen would otherwise show up at the start of the next line.
                if (top + r < height && left + b < width && index < drawable &&
                    (font[32 * data[2 * j] + r] & (0x80 >> b)) != 0) {
                    std::copy_n(std::begin({uint8_t{0}, uint8_t{0xFF}, uint8_t{0xFF}, uint8_t{0xFF}}), 4,
                                frame.begin() + static_cast<std::ptrdiff_t>(4 * index));
                }
            }
        }
    }
    return frame;
}

TEST(Pilot3TextScreen, RowByRowDrawsTheSameAsCellByCell) {
    std::mt19937 random(31);
    for (int round = 0; round < 120; ++round) {
        // Widths go past the 640 pixels that 80 cells fill, so wide screens also test the cleared
        // part to the right of the text.
        const size_t width = 1 + random() % 900;
        const size_t height = 1 + random() % 80;
        const size_t cellCount = random() % 400;
        // Half of the rounds carry one byte more than whole cells and font need.
        Bytes data(cellCount * 2 + kFontSize + random() % 2);
        for (uint8_t& b : data) b = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
        Bytes payload(kHeaderSize + data.size());
        payload[kKindOffset] = kKindFullScreen;
        payload[kDepthOffset] = kDepthIndex8;
        payload[kModeOffset] = 1;
        std::copy(data.begin(), data.end(), payload.begin() + kHeaderSize);
        StoreBE32(payload.data() + kLengthOffset, static_cast<uint32_t>(payload.size()));
        const size_t frameBytes = random() % 3 == 0 ? 1 + random() % (width * height * 4) : width * height * 4;
        TileRun run(Info(static_cast<int16_t>(width), static_cast<int16_t>(height)), frameBytes, payload, {});
        ASSERT_EQ(run.decoder.Decode(run.updates), 1);
        const Bytes frame = run.Frame();
        EXPECT_EQ(frame, CellByCell(data, width, height, frameBytes))
            << "round " << round << ", " << width << " x " << height << ", " << cellCount << " cells";
        // A text screen lists one update, even when it has no cells or the frame is cut.
        ASSERT_EQ(run.updates.count, 1u);
    }
}
}  // namespace
