// Decoder of the Yarkon video chip: a list of 16 x 16 tiles, each placed by
// its own column and row and coded in a hextile variant with 16-bit pixels,
// the whole list optionally Huffman- or run-length-compressed.
//
// Nothing from the wire is trusted: the payload is read only up to
// `payloadLength`, a tile list stops at its end, a tile's data at its length,
// and tiles and subrectangles (which may reach past their tile) are clipped
// to the rectangle's width x height and to the capacity of the host's frame
// buffer.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "decoder/FrameBuffer.h"
#include "decoder/RMDecoder.h"
#include "decoder/SimdPaths.h"
#include "decoder/yarkon/YarkonFormat.h"

class YarkonVideoDecoder : public RMDecoder {
public:
    YarkonVideoDecoder(Decodeinfo decodeInfo, unsigned char* payload, unsigned char* frame, size_t frameLength);

    // 1 when the payload was whole; 0 when it was damaged (cut short,
    // inconsistent lengths, a rejected compressed stream): what could be read
    // is drawn, a compressed stream whose code tree is rejected draws nothing.
    // Throws ErrMsg -3 for a 1 x 1 rectangle.
    int Decode(UpdateBlocks_t& updates) override;
    int MixedCursor(CursorInfo cursor) override;
    unsigned char* GetDecodedFrame() override;

private:
    // False when the tile data is shorter than its flags require.
    bool HextileDecoder(unsigned int x, unsigned int y, unsigned char width, unsigned char height,
                        std::span<const uint8_t> data, unsigned int);
    // The frame address of (x, y) when the width x height area from there lies
    // wholly in the rectangle and the frame buffer, else null.
    uint8_t* TileInside(unsigned int x, unsigned int y, unsigned int width, unsigned int height) const;
    void AssignRectColour(unsigned int x, unsigned int y, unsigned char width, unsigned char height,
                          unsigned int colour);
    // The same with the frame pixel already made; the parts outside the frame are cut.
    void AssignRectFrameColour(unsigned int x, unsigned int y, unsigned int width, unsigned int height, uint32_t word);
    // A subrectangle record of the tile at (x, y), drawn where it falls.
    void DrawRecord(unsigned int x, unsigned int y, unsigned position, unsigned size, uint32_t word);
    // Converts the first `pixels` 16-bit pixels of src (rows 16 pixels apart) into the frame.
    void SetRawRect(unsigned int x, unsigned int y, unsigned char width, unsigned char height, const uint8_t* src,
                    unsigned int pixels);
    void ConvertVierwerPixelFormat(unsigned char, const uint8_t* src, uint8_t* dst, unsigned int len);
    // The part of a row of `count` pixels from (x, y) that lies in the frame.
    std::span<uint8_t> FrameRow(unsigned int x, unsigned int y, unsigned int count) const;

    // The loops of `level`, chosen when a frame starts.
    void ChooseLoops(simd_paths::Level level);

    unsigned char* payload_;
    FrameBuffer frame_;
    // Set when a payload starts, for everything that draws it: the
    // rectangle's width and height (0 for a negative one), the bytes of its
    // row, and whether the frame buffer holds all its rows.
    unsigned width_ = 0;
    unsigned height_ = 0;
    size_t rowBytes_ = 0;
    bool holdsRectangle_ = false;
    std::unique_ptr<uint8_t[]> decompressBuffer_;
    // The loops of the vector level chosen for the frame: widening of n
    // pixels and of rows of them, the fill of a whole tile, and a whole tile
    // in the frame of a background and one-colour subrectangles, but those
    // reaching out of it, which may be drawn only inside it (true when there
    // are any).
    void (*widen_)(const uint8_t* src, uint8_t* dst, size_t n) = nullptr;
    void (*widenRows_)(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, size_t rows,
                       size_t n) = nullptr;
    void (*fillTile_)(uint8_t* at, size_t rowBytes, uint32_t word) = nullptr;
    bool (*drawTwoColourTile_)(uint8_t* tile, size_t rowBytes, uint32_t background, uint32_t foreground,
                               const uint8_t* records, unsigned count) = nullptr;
    // The coloured subrectangles of a whole tile in the frame, in order, up to
    // one reaching out of it (its index returned).
    unsigned (*drawColouredSubrects_)(uint8_t* tile, size_t rowBytes, const uint8_t* records,
                                      unsigned count) = nullptr;
};
