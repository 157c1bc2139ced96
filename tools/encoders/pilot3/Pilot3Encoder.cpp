/*
 * Encodes pictures as bit planes, palette indices or text cells, for a full screen or for a list
 * of tiles. The encoders build the data part first, and Finish then joins it to a Header and
 * stores the total length. Alongside, they build the expected picture from the same reduced
 * colours or palette entries that went into the data. Plane data also passes through AppendChunks,
 * which compresses it with NextCode into aligned chunks that carry their own byte count. Tile
 * payloads put the TileList ahead of the pixels, in the same tile order.
 */
#include "encoders/pilot3/Pilot3Encoder.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "common/ByteReader.h"
#include "decoder/pilot3/Pilot3Constants.h"

namespace pilot3_encoder {
namespace {
constexpr uint8_t kKindTiles = 0;
constexpr uint8_t kModeText = 1;
// The same value as kModeText: the mode byte means text in a full-screen payload and a left-out
// palette in a tile payload, so it has to be read together with the kind.
constexpr uint8_t kModeNoPalette = 1;
constexpr uint8_t kTextAttribute = 0x07;
constexpr uint8_t kChunkPadding = pilot3::kEscapeRun;  // never read: a code byte would show it
// A run is sent as its length less one in a single byte, so 256 is the longest that fits.
constexpr size_t kMaxRun = 256;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr size_t kCellRows = pilot3::kCellHeight;

void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The length field stays zero until Finish. A palette, when given, follows the fixed header as
// blue, green, red and a zero byte per entry.
std::vector<uint8_t> Header(uint8_t kind, uint8_t depth, uint8_t mode, const Palette* palette) {
    std::vector<uint8_t> out(pilot3::kHeaderSize, 0);
    out[pilot3::kKindOffset] = kind;
    out[pilot3::kDepthOffset] = depth;
    out[pilot3::kModeOffset] = mode;
    if (palette != nullptr) {
        for (uint32_t rgb : *palette) out.insert(out.end(), {BlueOf(rgb), GreenOf(rgb), RedOf(rgb), 0});
    }
    return out;
}

std::vector<uint8_t> Finish(std::vector<uint8_t> header, const std::vector<uint8_t>& data) {
    header.insert(header.end(), data.begin(), data.end());
    // Stored after the join because the length covers header, palette and data.
    StoreBE32(header.data() + pilot3::kLengthOffset, static_cast<uint32_t>(header.size()));
    return header;
}

uint8_t DepthCode(size_t planeCount) { return planeCount == 32 ? pilot3::kDepthPlanes32 : pilot3::kDepthPlanes16; }

// With 16 planes the mask keeps 5 bits of red, 6 of green and 5 of blue, the same bits that
// MakePlanes sends.
uint32_t QuantizePlanes(uint32_t rgb, size_t planeCount) { return planeCount == 32 ? rgb : rgb & 0xF8FCF8; }

// Exact colours by table, others by the nearest of the first `entries` entries.
class PaletteIndex {
public:
    PaletteIndex(const Palette& palette, size_t entries) : palette_(palette), entries_(entries) {
        // emplace keeps the first entry for a colour, so a colour that occurs twice in the palette
        // maps to its lowest index.
        for (size_t i = 0; i < entries; ++i) index_.emplace(palette[i], static_cast<uint8_t>(i));
    }
    uint8_t operator()(uint32_t rgb) {
        auto found = index_.find(rgb);
        if (found != index_.end()) return found->second;
        size_t best = 0;
        // -1 means that nothing has been compared yet, so the first entry is taken whatever its
        // distance. On a tie the earlier entry stays.
        long bestDistance = -1;
        for (size_t i = 0; i < entries_; ++i) {
            const long dr = RedOf(rgb) - RedOf(palette_[i]);
            const long dg = GreenOf(rgb) - GreenOf(palette_[i]);
            const long db = BlueOf(rgb) - BlueOf(palette_[i]);
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        // Remembers the answer, so the search runs once per distinct colour and not once per
        // pixel.
        index_.emplace(rgb, static_cast<uint8_t>(best));
        return static_cast<uint8_t>(best);
    }

private:
    // Held by reference: the palette must outlive this object and keep its colours, as index_
    // would not follow a change.
    const Palette& palette_;
    size_t entries_;
    std::unordered_map<uint32_t, uint8_t> index_;
};

// The pixels of one 32 x 32 tile, black outside the picture.
RgbImage CutTile(const RgbImage& image, TilePosition tile) {
    // Edge tiles are cut at full size too, so the data of a tile has the same pixel count wherever
    // it lies.
    RgbImage cut(pilot3::kTileSide, pilot3::kTileSide);
    for (size_t y = 0; y < pilot3::kTileSide; ++y) {
        for (size_t x = 0; x < pilot3::kTileSide; ++x) {
            cut.set(x, y, image.at(pilot3::kTileSide * tile.column + x, pilot3::kTileSide * tile.row + y));
        }
    }
    return cut;
}

void PasteTile(RgbImage& picture, TilePosition tile, const RgbImage& cut) {
    for (size_t y = 0; y < pilot3::kTileSide; ++y) {
        for (size_t x = 0; x < pilot3::kTileSide; ++x) {
            picture.set(pilot3::kTileSide * tile.column + x, pilot3::kTileSide * tile.row + y, cut.at(x, y));
        }
    }
}

std::vector<uint8_t> TileList(std::span<const TilePosition> tiles) {
    // The tile count takes two bytes, low byte first: 300 tiles are written as 0x2C, 0x01.
    std::vector<uint8_t> data{static_cast<uint8_t>(tiles.size()), static_cast<uint8_t>(tiles.size() >> 8)};
    for (const TilePosition& tile : tiles) {
        data.insert(data.end(), {tile.row, tile.column, uint8_t{pilot3::kTileSide}, uint8_t{pilot3::kTileSide}});
    }
    data.insert(data.end(), pilot3::kTileListGap, 0);
    return data;
}

// One code for the bytes at `i`; returns the bytes it stands for.
size_t NextCode(std::span<const uint8_t> bytes, size_t i, std::vector<uint8_t>& code) {
    const uint8_t s = bytes[i];
    size_t run = 1;
    while (run < kMaxRun && i + run < bytes.size() && bytes[i + run] == s) ++run;
    // A run of exactly kTripleLength has its own two-byte code, one byte shorter than the general
    // run code below.
    if (run == pilot3::kTripleLength) {
        code = {pilot3::kEscapeTriple, s};
    } else if (run > pilot3::kTripleLength) {
        // The count byte is the run less one: 256 equal bytes are sent as 255.
        code = {pilot3::kEscapeRun, static_cast<uint8_t>(run - 1), s};
    } else {
        // Shorter runs go out one byte at a time, and the caller's next call looks at the rest
        // afresh.
        run = 1;
        // The two escape bytes cannot stand for themselves here, as a decoder would take them for
        // the start of a code. They are sent as a run escape with a marker in place of the count.
        if (s == pilot3::kEscapeRun) {
            code = {pilot3::kEscapeRun, pilot3::kRunLiteral55};
        } else if (s == pilot3::kEscapeTriple) {
            code = {pilot3::kEscapeRun, pilot3::kRunLiteralAA};
        } else {
            code = {s};
        }
    }
    return run;
}
}  // namespace

Palette MakePalette(const RgbImage& image, size_t maxColours) {
    Palette palette{};
    std::unordered_map<uint32_t, size_t> seen;
    for (uint32_t rgb : image.pixels) {
        // One colour too many is enough to know that the exact palette fails, so the rest of the
        // picture is not scanned.
        if (seen.size() > maxColours) break;
        // Colours take slots in order of first appearance. The size test keeps the surplus colour
        // out of the palette: with a limit of 2, the third colour enters seen but is not stored.
        if (seen.emplace(rgb, seen.size()).second && seen.size() <= maxColours) palette[seen.size() - 1] = rgb;
    }
    if (seen.size() <= maxColours) return palette;
    // Too many colours: the partly filled palette is dropped for a fixed, evenly spaced one, and
    // PaletteIndex later picks the nearest entry.
    palette = {};
    for (size_t i = 0; i < maxColours; ++i) {
        if (maxColours <= 16) {
            // One bit of red, two of green, one of blue: entry 13 (1101) is red 255, green 2 * 85
            // = 170, blue 255.
            palette[i] = MakeRgb((i >> 3 & 1) * 255, (i >> 1 & 3) * 85, (i & 1) * 255);
        } else {
            // Three bits of red, three of green, two of blue: entry 37 (001 001 01) is red 36,
            // green 36, blue 85.
            palette[i] = MakeRgb((i >> 5 & 7) * 255 / 7, (i >> 2 & 7) * 255 / 7, (i & 3) * 85);
        }
    }
    return palette;
}

void AppendChunks(std::vector<uint8_t>& data, std::span<const uint8_t> bytes, size_t maxChunkBytes) {
    // The longest code has 3 bytes. With a smaller limit it would fit no chunk, and the loop would
    // add empty chunks without end.
    maxChunkBytes = std::max<size_t>(maxChunkBytes, 3);
    std::vector<uint8_t> code;
    size_t i = 0;
    while (i < bytes.size()) {
        while (data.size() % pilot3::kChunkAlignment != 0) data.push_back(kChunkPadding);
        // The count is known only when the chunk is closed, so its place is reserved here and
        // filled in below. An index is kept, not a pointer, because data may move as it grows.
        const size_t countAt = data.size();
        data.resize(countAt + pilot3::kChunkCountSize);
        const size_t start = data.size();
        bool lastIsEscapedLiteral = false;
        while (i < bytes.size()) {
            const size_t used = NextCode(bytes, i, code);
            // A code is not split across chunks. i has not moved yet, so the next chunk works out
            // the same code again and begins with it.
            if (data.size() - start + code.size() > maxChunkBytes) break;
            data.insert(data.end(), code.begin(), code.end());
            // Run codes have three bytes and triples start with the other escape, so two bytes led
            // by kEscapeRun can only be an escaped literal.
            lastIsEscapedLiteral = code.size() == 2 && code[0] == pilot3::kEscapeRun;
            i += used;
        }
        // The last byte of a chunk stands for itself: an escaped 0x55 or 0xAA there can go bare.
        if (lastIsEscapedLiteral) {
            // The marker tells which byte was meant; it is removed and the escape before it is
            // overwritten with that byte. This shortens the chunk by one, so it has to happen
            // before the count is stored.
            const uint8_t literal = data.back() == pilot3::kRunLiteral55 ? pilot3::kEscapeRun : pilot3::kEscapeTriple;
            data.pop_back();
            data.back() = literal;
        }
        // Counts the code bytes alone, without the padding or the count field itself.
        StoreLE32(data.data() + countAt, static_cast<uint32_t>(data.size() - start));
    }
}

std::vector<uint8_t> MakePlanes(const RgbImage& image, size_t planeCount) {
    const size_t pixels = image.pixels.size();
    // One bit per pixel and plane. Pixels beyond a multiple of 8 are left out, and the loop below
    // stops at the same bound to stay inside the planes.
    const size_t planeSize = pixels / 8;
    std::vector<uint8_t> planes(planeCount * planeSize, 0);
    auto put = [&](size_t base, uint8_t value, size_t j) {
        for (size_t k = 0; k < 8; ++k) {
            // The top bit of value goes to the first plane of its group, while pixels fill a byte
            // from the low bit up: pixel 10 sets bit 2 of byte 1.
            if ((value & (0x80 >> k)) != 0) planes[(base + k) * planeSize + j / 8] |= static_cast<uint8_t>(1 << (j % 8));
        }
    };
    for (size_t j = 0; j < planeSize * 8; ++j) {
        const uint32_t rgb = image.pixels[j];
        if (planeCount == 32) {
            // Green takes planes 0 to 7, blue 8 to 15 and red 24 to 31; planes 16 to 23 stay zero.
            put(8, BlueOf(rgb), j);
            put(0, GreenOf(rgb), j);
            put(24, RedOf(rgb), j);
        } else {
            // Packed as 5 bits of red, 6 of green and 5 of blue. The high byte fills planes 0 to 7
            // and the low byte 8 to 15.
            const uint32_t v = static_cast<uint32_t>(BlueOf(rgb) >> 3) | static_cast<uint32_t>(GreenOf(rgb) >> 2) << 5 |
                               static_cast<uint32_t>(RedOf(rgb) >> 3) << 11;
            put(8, static_cast<uint8_t>(v), j);
            put(0, static_cast<uint8_t>(v >> 8), j);
        }
    }
    return planes;
}

Encoded EncodePlanes(const RgbImage& image, size_t planeCount, size_t maxChunkBytes) {
    std::vector<uint8_t> data;
    AppendChunks(data, MakePlanes(image, planeCount), maxChunkBytes);
    Encoded result{Finish(Header(pilot3::kKindFullScreen, DepthCode(planeCount), pilot3::kModeGraphics, nullptr), data),
                   RgbImage(image.width, image.height)};
    for (size_t i = 0; i < image.pixels.size(); ++i) result.picture.pixels[i] = QuantizePlanes(image.pixels[i], planeCount);
    return result;
}

Encoded EncodeIndex8(const RgbImage& image, const Palette& palette) {
    PaletteIndex index(palette, pilot3::kPaletteEntries);
    std::vector<uint8_t> data;
    Encoded result{{}, RgbImage(image.width, image.height)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        data.push_back(index(image.pixels[i]));
        // Looks up the index just written, so the picture shows the palette's colour even where
        // the input was merely close to it.
        result.picture.pixels[i] = palette[data.back()];
    }
    result.payload = Finish(Header(pilot3::kKindFullScreen, pilot3::kDepthIndex8, pilot3::kModeGraphics, &palette), data);
    return result;
}

Encoded EncodeIndex4(const RgbImage& image, const Palette& palette, bool sendPalette) {
    // Limited to the first 16 entries so that an index fits in four bits.
    PaletteIndex index(palette, 16);
    std::vector<uint8_t> data((image.pixels.size() + 1) / 2, 0);
    Encoded result{{}, RgbImage(image.width, image.height)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t entry = index(image.pixels[i]);
        // The even pixel takes the low half of the byte: entries 3 and 10 give 0xA3. An odd last
        // pixel leaves the high half zero.
        data[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? entry : entry << 4);
        result.picture.pixels[i] = palette[entry];
    }
    // Without a palette the depth code changes as well. The expected picture still uses `palette`,
    // so it holds for a decoder that already has those colours.
    const uint8_t depth = sendPalette ? pilot3::kDepthIndex4WithPalette : pilot3::kDepthIndex8;
    result.payload =
        Finish(Header(pilot3::kKindFullScreen, depth, pilot3::kModeIndex4, sendPalette ? &palette : nullptr), data);
    return result;
}

Encoded EncodeText(const TextScreen& text, size_t width, size_t height) {
    std::vector<uint8_t> data;
    for (uint8_t code : text.codes) data.insert(data.end(), {code, kTextAttribute});
    data.insert(data.end(), text.font.begin(), text.font.end());
    // Pads or cuts the font to its fixed size, so the data length depends on the number of codes
    // alone.
    data.resize(text.codes.size() * pilot3::kCellBytes + pilot3::kFontSize, 0);
    Encoded result{Finish(Header(pilot3::kKindFullScreen, pilot3::kDepthIndex8, kModeText, nullptr), data),
                   RgbImage(width, height)};
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width && x / pilot3::kCellWidth < pilot3::kTextColumns; ++x) {
            const size_t cell = y / kCellRows * pilot3::kTextColumns + x / pilot3::kCellWidth;
            // Pixels below the last cell keep the picture's initial colour, as do those right of
            // the last text column.
            if (cell >= text.codes.size()) continue;
            const size_t at = pilot3::kGlyphBytes * text.codes[cell] + y % kCellRows;
            // Font bytes beyond what the caller supplied count as blank, matching the zeros used
            // as padding above.
            const uint8_t bits = at < text.font.size() ? text.font[at] : 0;
            if ((bits & (0x80 >> (x % pilot3::kCellWidth))) != 0) result.picture.set(x, y, kWhite);
        }
    }
    return result;
}

std::optional<TextScreen> TextFromImage(const RgbImage& image) {
    TextScreen text;
    text.font.assign(pilot3::kFontSize, 0);
    std::map<std::array<uint8_t, kCellRows>, uint8_t> glyphs;
    // Rounded up, so a partly covered last row still gets its cells.
    const size_t rows = (image.height + kCellRows - 1) / kCellRows;
    for (size_t row = 0; row < rows; ++row) {
        for (size_t column = 0; column < pilot3::kTextColumns; ++column) {
            std::array<uint8_t, kCellRows> glyph{};
            for (size_t y = 0; y < kCellRows; ++y) {
                for (size_t x = 0; x < pilot3::kCellWidth; ++x) {
                    const uint32_t rgb = image.at(pilot3::kCellWidth * column + x, kCellRows * row + y);
                    // A pixel is lit when its brightest channel reaches 128, with the leftmost
                    // pixel in the top bit. Colours are lost: pure red and white give the same
                    // glyph.
                    if (std::max({RedOf(rgb), GreenOf(rgb), BlueOf(rgb)}) >= 128) glyph[y] |= 0x80 >> x;
                }
            }
            // A new shape takes the next free number, and a known one returns the number it
            // already has, so equal cells share a glyph.
            auto [found, added] = glyphs.emplace(glyph, static_cast<uint8_t>(glyphs.size()));
            if (added) {
                // Tested before the copy, so a surplus shape is not written to the font; the
                // picture then has no text form.
                if (glyphs.size() > pilot3::kGlyphCount) return std::nullopt;
                std::copy(glyph.begin(), glyph.end(), text.font.begin() + pilot3::kGlyphBytes * found->second);
            }
            text.codes.push_back(found->second);
        }
    }
    return text;
}

Encoded EncodeTilePlanes(const RgbImage& image, size_t planeCount, std::span<const TilePosition> tiles,
                         size_t maxChunkBytes) {
    std::vector<uint8_t> data = TileList(tiles);
    Encoded result{{}, RgbImage(image.width, image.height)};
    for (const TilePosition& tile : tiles) {
        RgbImage cut = CutTile(image, tile);
        // Chunks are made tile by tile, so no run or chunk spans two tiles. data already holds the
        // tile list, and the alignment counts from the start of that list.
        AppendChunks(data, MakePlanes(cut, planeCount), maxChunkBytes);
        // The cut tile is reduced in place after its planes are made, then pasted as the expected
        // result.
        for (uint32_t& rgb : cut.pixels) rgb = QuantizePlanes(rgb, planeCount);
        PasteTile(result.picture, tile, cut);
    }
    result.payload = Finish(Header(kKindTiles, DepthCode(planeCount), pilot3::kModeGraphics, nullptr), data);
    return result;
}

Encoded EncodeTileIndex8(const RgbImage& image, const Palette& palette, bool sendPalette,
                         std::span<const TilePosition> tiles) {
    PaletteIndex index(palette, pilot3::kPaletteEntries);
    std::vector<uint8_t> data = TileList(tiles);
    Encoded result{{}, RgbImage(image.width, image.height)};
    for (const TilePosition& tile : tiles) {
        RgbImage cut = CutTile(image, tile);
        for (uint32_t& rgb : cut.pixels) {
            data.push_back(index(rgb));
            // Overwrites the source pixel with its palette colour, turning the cut into the tile
            // to be shown.
            rgb = palette[data.back()];
        }
        PasteTile(result.picture, tile, cut);
    }
    const uint8_t mode = sendPalette ? pilot3::kModeGraphics : kModeNoPalette;
    result.payload = Finish(Header(kKindTiles, pilot3::kDepthIndex8, mode, sendPalette ? &palette : nullptr), data);
    return result;
}

std::vector<TilePosition> TilesCovering(size_t width, size_t height) {
    std::vector<TilePosition> tiles;
    // A tile counts as soon as its first row or column lies inside: with a side of 32, a width of
    // 100 gives 4 columns. Positions must stay below 256 to fit their byte.
    for (size_t row = 0; row * pilot3::kTileSide < height; ++row) {
        for (size_t column = 0; column * pilot3::kTileSide < width; ++column) {
            tiles.push_back({static_cast<uint8_t>(row), static_cast<uint8_t>(column)});
        }
    }
    return tiles;
}
}  // namespace pilot3_encoder
