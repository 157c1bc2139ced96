// Pilot3 video: a full screen or a list of 32 x 32 tiles, as run-length-coded
// bit planes (16-bit RGB565 or 32-bit colour), 8- or 4-bit palette indices, or
// a text screen drawn with the font that comes with it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decoder/FrameBuffer.h"
#include "decoder/RMDecoder.h"
#include "decoder/pilot3/BitPlanes.h"
#include "decoder/pilot3/RunLength.h"
#include "decoder/pilot3/Pilot3Constants.h"

class Pilot3VideoDecoder : public RMDecoder {
public:
    Pilot3VideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame, size_t frameLength);

    int Decode(UpdateBlocks_t& updates) override;
    int MixedCursor(CursorInfo cursor) override;
    unsigned char* GetDecodedFrame() override;

    // Converts the whole pixels of `src` that fit into `dst` (4 bytes each)
    // through the palette: `bits` 4 (low nibble first) or 8; any other value
    // converts nothing (the plane forms are converted as they are assembled).
    // Returns the pixels written.
    size_t ConvertVierwerPixelFormat(unsigned char bits, std::span<const uint8_t> src, std::span<uint8_t> dst) const;
    // Copies a converted tile to tile position (row, column); the parts outside
    // the frame's width or capacity are clipped. False when nothing was inside.
    bool SetRect(unsigned char row, unsigned char column, std::span<const uint8_t> tile);

    // A vector loop of palette pixels: writes the pixels of a leading share
    // of the n indices at s to d and returns how many. `paletteBytes` is the
    // palette as four tables of 256 bytes, byte k of the pixels in table k.
    using PaletteLoop = size_t (*)(const uint32_t* palette, const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d,
                                   size_t n);
    // The same for n pixels of 4-bit indices, two to a byte, low nibble first.
    using NibbleLoop = size_t (*)(const uint32_t* palette, const uint8_t* s, uint8_t* d, size_t n);
    // The 32 x 32 pixels of a tile's 8-bit indices at s into lines `stride` bytes apart at d.
    using PaletteTileLoop = void (*)(const uint8_t* paletteBytes, const uint8_t* s, uint8_t* d, size_t stride);

private:
    // The vector loops of the level in force, chosen with the decoder and
    // again as each payload starts, never inside the pixel loops.
    void ChooseLoops();
    // The frame bytes of tile position (row, column), its 32 lines a frame row
    // apart, when the tile lies wholly inside the frame; else empty.
    std::span<uint8_t> TileInside(unsigned char row, unsigned char column) const;
    size_t RowBytes() const;
    bool DecodeFullScreen(uint8_t depth, uint8_t mode, std::span<const uint8_t> data);
    bool DecodePlaneScreen(size_t planeCount, std::span<const uint8_t> data);
    bool DecodeTextScreen(std::span<const uint8_t> data);
    void DecodeTiles(uint8_t depth, std::span<const uint8_t> data, UpdateBlocks_t& updates);
    // Draws the run of tiles gathered by DecodeTiles and lists them.
    void DrawRun(bool compressed, size_t planeCount, size_t length, UpdateBlocks_t& updates);
    void SetPalette(std::span<const uint8_t> entries);
    size_t ScreenPixels() const;
    std::span<uint8_t> ScreenArea();

    unsigned char* payload_;
    pilot3::PlaneLoops planeLoops_;
    pilot3::RunLengthLoops runLengthLoops_;
    PaletteLoop paletteLoop_ = nullptr;
    NibbleLoop nibbleLoop_ = nullptr;
    PaletteTileLoop paletteTileLoop_ = nullptr;
    FrameBuffer frame_;
    // The palette in frame-buffer byte order; it outlives the payload that brought it.
    std::array<uint32_t, pilot3::kPaletteEntries> palette_{};
    // The two pixels of every byte of 4-bit indices, low nibble first.
    std::array<uint64_t, 256> palettePairs_{};
    // Byte k of every palette pixel, in table k (256 bytes each).
    alignas(64) std::array<uint8_t, 4 * pilot3::kPaletteEntries> paletteBytes_{};
    // A full screen's decompressed bit planes, or those of a run of tiles;
    // the planes start on a cache line, so the vector loops' 64-byte loads of
    // them are not split across two.
    std::vector<uint8_t> planeStorage_;
    std::span<uint8_t> planes_;
    std::array<uint8_t, pilot3::kTilePixels * 4> tilePlanes_{};
    std::array<uint8_t, pilot3::kTilePixels * 4> tile_{};
    // Tiles inside the frame, one after the other along a tile row; their
    // planes lie in planes_, one tile's after the other.
    struct RunTile {
        uint16_t row;
        uint16_t column;
        std::span<const uint8_t> source;
        std::span<uint8_t> frame;
    };
    static constexpr size_t kRunCapacity = 256;  // a tile row has at most 256 columns
    std::array<RunTile, kRunCapacity> run_{};
};
