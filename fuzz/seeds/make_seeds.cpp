// Writes the seed corpus of every fuzz target, made with the shared encoders:
//   movani-fuzz-seeds OUTPUT_DIR     (one folder per target below it)
// The seeds are small on purpose: they show the fuzzer each path once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DecoderInput.h"
#include "SessionSteps.h"
#include "decoder/RMDecoder.h"
#include "encoders/RgbImage.h"
#include "encoders/ast2100/Ast2100Encoder.h"
#include "encoders/ast2100/SyntheticImages.h"
#include "encoders/aspeed_jpeg/AspeedJpegEncoder.h"
#include "encoders/hermon/HermonEncoder.h"
#include "encoders/pilot3/Pilot3Encoder.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"
#include "encoders/yarkon/YarkonEncoder.h"
#include "testctl/Script.h"

namespace fs = std::filesystem;
using testctl::Bytes;
using testctl::MessageBuilder;

namespace {

// Set by main before the seed functions run; Write joins every target folder to it.
fs::path g_root;

// Stores one seed as target/name below g_root, making the folder on first use. An existing seed of
// the same name is overwritten, but seeds under other names are left in place. If the file cannot
// be opened the whole run ends with exit code 1.
void Write(const std::string& target, const std::string& name, const Bytes& data) {
    fs::path dir = g_root / target;
    fs::create_directories(dir);
    FILE* f = std::fopen((dir / name).string().c_str(), "wb");
    if (f == nullptr) {
        std::perror((dir / name).string().c_str());
        std::exit(1);
    }
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// The picture depends on nothing but its size and seed, so every run gives the same seeds. The
// seed moves the noise pixels and leaves the flat pattern alone, so two pictures with different
// seeds still share most of their area.
yarkonenc::Image Desktop16(unsigned w, unsigned h, uint32_t seed) {
    yarkonenc::Image img(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            // Flat areas, edges and a little noise: every tile kind appears.
            uint16_t v = ((x / 8 + y / 8) % 3 == 0) ? 0x001F : 0x7C00;
            // About one pixel in 29 is noise. With seed 1, pixel (4, 0) gives 28 + 0 + 1 = 29, so
            // its flat colour is replaced by 4 * 31 + 0 = 124.
            if ((x * 7 + y * 13 + seed) % 29 == 0) v = static_cast<uint16_t>(x * 31 + y);
            img.set(x, y, v);
        }
    return img;
}

// Draws a Desktop16 picture and encodes it either whole or, when partial is set, as three fixed
// tiles. Callers put a partial frame after a full one, so that it updates a picture that is
// already there.
Bytes Yarkon(unsigned w, unsigned h, yarkonenc::TileCoding coding, yarkonenc::Compression c, bool partial,
             uint32_t seed) {
    yarkonenc::EncodeOptions o;
    o.coding = coding;
    o.compression = c;
    o.fullScreen = !partial;
    if (partial) o.tiles = {{0, 0}, {1, 1}, {2, 0}};
    return yarkonenc::EncodeImage(Desktop16(w, h, seed), o);
}

Bytes AspeedJpeg(int w, int h, uint8_t code, uint32_t seed) {
    aspeed_jpeg_enc::FrameParams p;
    p.levelA = 4;
    p.levelB = 2;
    auto rgb = aspeed_jpeg_enc::SyntheticDesktop(w, h, seed);
    // The same p goes into the macroblock conversion and into EncodeFrame, so both steps work with
    // the same two levels.
    auto mbs = aspeed_jpeg_enc::MacroblocksFromRgb(rgb, w, h, p, code);
    return aspeed_jpeg_enc::EncodeFrame(p, mbs);
}

// Wraps a payload as a frame at position 0, 0 with level 0 and no cursor. Sizes are narrowed to 16
// bits signed, so they must stay below 32768; the widest here is 640.
fuzz::FrameSeed Frame(int w, int h, Bytes payload, uint8_t mode = 0) {
    fuzz::FrameSeed f;
    f.width = static_cast<int16_t>(w);
    f.height = static_cast<int16_t>(h);
    f.mode = mode;
    f.payload = std::move(payload);
    return f;
}

// Works on its own copy of the frame and returns it, which is why callers assign the result back
// over the list element.
fuzz::FrameSeed WithCursor(fuzz::FrameSeed f, int32_t x, int32_t y) {
    f.withCursor = true;
    f.cursor.x = x;
    f.cursor.y = y;
    f.cursor.width = 15;  // 16 x 16 after the target's 1 + n % 64
    f.cursor.height = 15;
    f.cursor.type = 1;
    // Two bytes per pixel, high byte first: pixel 3 becomes 0x0380 and pixel 4 becomes 0x0400. The
    // 512 bytes must match the 16 x 16 size announced above, or the target would read the fields
    // that follow from the wrong place.
    for (int i = 0; i < 16 * 16; ++i) {
        f.cursor.shape.push_back(static_cast<uint8_t>(i));
        f.cursor.shape.push_back(i % 3 == 0 ? 0x80 : 0x00);
    }
    return f;
}

// Bytes for a frame at four per pixel, with both sides rounded up to a multiple of 16. 64 x 48 is
// already even and gives 12288; 50 x 33 would be rounded up to the same 64 x 48.
uint32_t Capacity(int w, int h) { return static_cast<uint32_t>((w + 15) / 16 * 16 * ((h + 15) / 16 * 16) * 4); }

// With previous set, the frame is encoded as a difference from that picture. The pointer is
// borrowed, so the picture must live until the call returns.
Bytes Ast2100(int w, int h, ast2100_encoder::Sampling sampling, bool vq, uint32_t seed,
              const ast2100_encoder::RgbImage* previous = nullptr) {
    ast2100_encoder::Options o;
    o.sampling = sampling;
    o.useVq = vq;
    o.previous = previous;
    return ast2100_encoder::EncodeFrame(ast2100_encoder::DesktopImage(w, h, seed), o);
}

void Ast2100Seeds() {
    using ast2100_encoder::Sampling;
    const int w = 64, h = 48;
    // Same size and seed as the picture in each list's first frame below. The second frame leaves
    // out what did not change from it, so the two must stay equal for the decoded result to make
    // sense.
    const auto first = ast2100_encoder::DesktopImage(w, h, 1);
    int n = 0;
    for (Sampling s : {Sampling::k420, Sampling::k444})
        for (bool vq : {true, false}) {
            // A full frame, then one sent against it: only the changed blocks, positioned.
            std::vector<fuzz::FrameSeed> frames{Frame(w, h, Ast2100(w, h, s, vq, 1)),
                                                Frame(w, h, Ast2100(w, h, s, vq, 2, &first))};
            // Even numbers are the two seeds with useVq on, so a cursor is combined with both
            // samplings but not with useVq off.
            if (n % 2 == 0) frames[1] = WithCursor(frames[1], 20, 10);
            Write("decoder_ast2100", "seed" + std::to_string(n++), fuzz::EncodeDecoderInput(Capacity(w, h), frames));
        }
    // The capacity of 2000 bytes is below what Capacity gives for either frame, 12288 for 64 x 48
    // and 4096 for 32 x 32, so both frames meet a buffer that is too small.
    Write("decoder_ast2100", "short_frame",
          fuzz::EncodeDecoderInput(2000, {Frame(w, h, Ast2100(w, h, Sampling::k420, true, 3)),
                                          Frame(32, 32, Ast2100(32, 32, Sampling::k444, true, 4))}));
}

// The RgbImage counterpart of Desktop16, except that the seed also shifts the flat 8 x 8 areas.
// Whole areas therefore differ between two seeds, which gives the partial updates something
// visible to change.
RgbImage Picture(size_t w, size_t h, uint32_t seed) {
    RgbImage img(w, h);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            // For the area at x 8 to 15, y 0 to 7, seed 2 gives (1 + 0 + 2) % 3 = 0 and the first
            // colour, while seed 1 gives 2 and the second.
            uint32_t v = ((x / 8 + y / 8 + seed) % 3 == 0) ? 0x2040C0 : 0xE0E0E0;
            if ((x * 5 + y * 11 + seed) % 23 == 0) v = MakeRgb(x * 4, y * 5, seed * 40);
            img.set(x, y, v);
        }
    return img;
}

// For each depth, writes a full screen of one picture followed by three tiles of another, so the
// second frame has to be drawn over the first.
void HermonSeeds() {
    using hermon_encoder::Depth;
    const size_t w = 64, h = 48;
    int n = 0;
    for (Depth d : {Depth::k8Bit, Depth::k16Bit}) {
        const RgbImage a = Picture(w, h, 1);
        const RgbImage b = Picture(w, h, 2);
        const std::vector<hermon_encoder::TilePosition> some{{0, 0}, {1, 2}, {2, 3}};
        std::vector<fuzz::FrameSeed> frames{Frame(w, h, hermon_encoder::EncodeFullScreen(a, d).payload),
                                            Frame(w, h, hermon_encoder::EncodeTiles(b, d, some).payload)};
        // Just the 8-bit seed, number 0, carries a cursor.
        if (n % 2 == 0) frames[1] = WithCursor(frames[1], 30, 20);
        Write("decoder_hermon", "seed" + std::to_string(n++), fuzz::EncodeDecoderInput(Capacity(w, h), frames));
    }
    const RgbImage big = Picture(w, h, 3);
    // Here the whole picture is sent as positioned tiles instead of a full-screen frame, into 3000
    // bytes where Capacity would give 12288.
    Write("decoder_hermon", "short_frame",
          fuzz::EncodeDecoderInput(
              3000, {Frame(w, h, hermon_encoder::EncodeTiles(big, Depth::k16Bit, hermon_encoder::TilesCovering(w, h))
                                     .payload)}));
    // The payload is four plain zero bytes, since a 1 x 1 frame is not meant to carry an encoded
    // picture.
    Write("decoder_hermon", "one_by_one", fuzz::EncodeDecoderInput(64, {Frame(1, 1, Bytes{0, 0, 0, 0})}));
}

// Like Capacity, but rounded to multiples of 32: 64 x 48 becomes 64 x 64 and needs 16384 bytes
// instead of 12288.
uint32_t Capacity32(size_t w, size_t h) { return static_cast<uint32_t>((w + 31) / 32 * 32 * ((h + 31) / 32 * 32) * 4); }

void Pilot3Seeds() {
    using namespace pilot3_encoder;
    const size_t w = 64, h = 64;
    const RgbImage a = Picture(w, h, 4);
    const RgbImage b = Picture(w, h, 5);
    // Both palettes come from picture a and are used for the frames of b as well, so the two
    // frames of a run share one palette.
    const Palette palette = MakePalette(a, 256);
    const Palette palette16 = MakePalette(a, 16);
    const std::vector<TilePosition> some{{0, 0}, {1, 1}};
    // Each run is one stream of two payloads, the first from a and the second from b. The loop
    // below puts a cursor on frames[1], so a run needs at least two entries.
    std::vector<std::vector<Bytes>> runs{
        {EncodePlanes(a, 16).payload, EncodeTilePlanes(b, 16, some).payload},
        {EncodePlanes(a, 32, 64).payload, EncodeTilePlanes(b, 32, some, 64).payload},
        {EncodeIndex8(a, palette).payload, EncodeTileIndex8(b, palette, false, some).payload},
        {EncodeIndex4(a, palette16, true).payload, EncodeIndex4(b, palette16, false).payload},
    };
    int n = 0;
    for (const auto& run : runs) {
        std::vector<fuzz::FrameSeed> frames;
        for (const Bytes& p : run) frames.push_back(Frame(static_cast<int>(w), static_cast<int>(h), p));
        if (n % 2 == 0) frames[1] = WithCursor(frames[1], 40, 50);
        Write("decoder_pilot3", "seed" + std::to_string(n++), fuzz::EncodeDecoderInput(Capacity32(w, h), frames));
    }
    // A text screen is 80 cells of 8 pixels wide.
    const RgbImage textPicture = Picture(640, 32, 6);
    // TextFromImage may yield nothing, in which case no text seed is written and the remaining
    // seeds still are.
    if (auto text = TextFromImage(textPicture)) {
        Write("decoder_pilot3", "text",
              fuzz::EncodeDecoderInput(Capacity32(640, 32), {Frame(640, 32, EncodeText(*text, 640, 32).payload)}));
    }
    // All tiles of the picture, sent into 5000 bytes where Capacity32 would give 16384.
    Write("decoder_pilot3", "short_frame",
          fuzz::EncodeDecoderInput(5000, {Frame(static_cast<int>(w), static_cast<int>(h),
                                                EncodeTileIndex8(a, palette, true, TilesCovering(w, h)).payload)}));
}

// Handles two of the decoders itself and leaves the other three to their own functions. Each
// decoder has its own folder, so seed names may repeat between them.
void DecoderSeeds() {
    using yarkonenc::Compression;
    using yarkonenc::TileCoding;
    const int w = 64, h = 48;
    int n = 0;
    for (auto coding : {TileCoding::Hextile, TileCoding::Raw})
        for (auto c : {Compression::Plain, Compression::Huffman, Compression::Rle}) {
            std::vector<fuzz::FrameSeed> frames{Frame(w, h, Yarkon(w, h, coding, c, false, 1)),
                                                Frame(w, h, Yarkon(w, h, coding, c, true, 2))};
            // Over the six combinations the cursor falls on numbers 0, 2 and 4: Hextile with
            // Plain, Hextile with Rle, and Raw with Huffman.
            if (n % 2 == 0) frames[1] = WithCursor(frames[1], 10, 12);
            Write("decoder_yarkon", "seed" + std::to_string(n++), fuzz::EncodeDecoderInput(Capacity(w, h), frames));
        }
    // A smaller buffer than the frame, a size change, and the 1 x 1 refusal.
    Write("decoder_yarkon", "short_frame",
          fuzz::EncodeDecoderInput(
              1000, {Frame(w, h, Yarkon(w, h, TileCoding::Hextile, Compression::Plain, false, 3)),
                     Frame(32, 32, Yarkon(32, 32, TileCoding::Raw, Compression::Rle, false, 4))}));
    Write("decoder_yarkon", "one_by_one", fuzz::EncodeDecoderInput(64, {Frame(1, 1, Bytes{0, 0, 0, 0})}));

    // Numbering starts again because the next seeds go to another folder.
    n = 0;
    for (uint8_t code : {aspeed_jpeg_enc::kCurrent01, aspeed_jpeg_enc::kPosition23}) {
        std::vector<fuzz::FrameSeed> frames{Frame(w, h, AspeedJpeg(w, h, code, 5)),
                                            WithCursor(Frame(w, h, AspeedJpeg(w, h, code, 6)), 3, 4)};
        Write("decoder_aspeed_jpeg", "seed" + std::to_string(n++), fuzz::EncodeDecoderInput(Capacity(w, h), frames));
    }
    // 4096 bytes are too few for both frames: Capacity gives 12288 for 64 x 48 and 6144 for 48 x
    // 32.
    Write("decoder_aspeed_jpeg", "short_frame",
          fuzz::EncodeDecoderInput(4096, {Frame(w, h, AspeedJpeg(w, h, aspeed_jpeg_enc::kCurrent01, 7)),
                                          Frame(48, 32, AspeedJpeg(48, 32, aspeed_jpeg_enc::kPosition01, 8))}));

    Ast2100Seeds();
    HermonSeeds();
    Pilot3Seeds();
}

// Compresses two originals with both methods: an uncompressed Yarkon frame, which is realistic
// data, and a synthetic buffer.
void CompressionSeeds() {
    auto list = Yarkon(64, 48, yarkonenc::TileCoding::Hextile, yarkonenc::Compression::Plain, false, 9);
    Bytes text(300);
    // One run of 100 equal bytes, then a cycle of eleven values in which no two neighbours are
    // equal, so run-length coding meets both its best case and input without runs.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i < 100 ? 7 : i % 11);
    int n = 0;
    for (const Bytes& original : {list, text}) {
        for (bool rle : {true, false}) {
            Bytes stream = rle ? yarkonenc::RleCompress(original) : yarkonenc::HuffmanCompress(original);
            // The output capacity: exactly the original size, three bytes big-endian.
            const uint32_t size = static_cast<uint32_t>(original.size());
            // For the 300-byte buffer this is 0, 1, 44, since 1 * 256 + 44 = 300. Three bytes can
            // hold sizes up to 16777215.
            Bytes seed{static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
            seed.insert(seed.end(), stream.begin(), stream.end());
            // n moves on after both methods are done, so rle/seed0 and huffman/seed0 come from the
            // same original.
            Write(rle ? "rle" : "huffman", "seed" + std::to_string(n), seed);
        }
        ++n;
    }
}

// One framebuffer update as on the wire, type byte included.
Bytes Update(int w, int h, int32_t encodingNumber, int32_t cursorMode, const Bytes& payload) {
    // The header is 24 bytes and announces one rectangle at 0, 0. The length field is taken from
    // the payload, so an empty payload gives a complete message with length 0.
    return MessageBuilder()
        .u8(0).u8(0).be16(1)
        .be16(0).be16(0).be16(static_cast<uint32_t>(w)).be16(static_cast<uint32_t>(h))
        .be32(static_cast<uint32_t>(encodingNumber)).be32(static_cast<uint32_t>(cursorMode))
        .be32(static_cast<uint32_t>(payload.size())).bytes(payload);
}

// 25 header bytes, then two bytes per pixel: a 16 x 16 cursor makes 25 + 512 = 537 bytes. The
// pixel count follows from w and h, so the message always agrees with its own size fields.
Bytes CursorMessage(int x, int y, int w, int h) {
    MessageBuilder m;
    m.u8(4).be32(static_cast<uint32_t>(x)).be32(static_cast<uint32_t>(y)).be32(static_cast<uint32_t>(w))
        .be32(static_cast<uint32_t>(h)).be32(1).be32(1);
    for (int i = 0; i < w * h; ++i) m.be16(static_cast<uint32_t>(i % 5 == 0 ? 0x8000 : 0x1234));
    return m;
}

// Joins messages with nothing between them, as they would follow each other on a connection. Each
// part must therefore have exactly its own length, or the reader takes the next type byte from the
// wrong place.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void SessionSeeds() {
    using yarkonenc::Compression;
    using yarkonenc::TileCoding;
    const int w = 64, h = 48;
    const Bytes yarkon = Yarkon(w, h, TileCoding::Hextile, Compression::Huffman, false, 10);
    const Bytes yarkonPartial = Yarkon(w, h, TileCoding::Raw, Compression::Rle, true, 11);
    const Bytes jpeg = AspeedJpeg(w, h, aspeed_jpeg_enc::kCurrent01, 12);

    // Frame capacity (u32), cursor capacity (u16), read piece (u8), the stream.
    auto dispatcherInput = [](uint32_t frame, uint16_t cursor, uint8_t piece, const Bytes& stream) {
        // High byte first, in the order the target reads them. A capacity of 12288 is 0x3000 and
        // becomes 00 00 30 00; a cursor room of 4116 becomes 10 14.
        Bytes out{static_cast<uint8_t>(frame >> 24), static_cast<uint8_t>(frame >> 16),
                  static_cast<uint8_t>(frame >> 8),  static_cast<uint8_t>(frame),
                  static_cast<uint8_t>(cursor >> 8), static_cast<uint8_t>(cursor), piece};
        out.insert(out.end(), stream.begin(), stream.end());
        return out;
    };
    // 20 + 4096 = 4116 bytes, well within the 16-bit field it is written to.
    const uint16_t cursorRoom = 20 + 32 * 32 * 4;
    // A series of short messages of other types. Between two updates they show whether each is
    // consumed to its exact length, because the second update is found only then.
    const Bytes others = Concat({MessageBuilder().u8(22).u8(1), MessageBuilder().u8(53).u8(1).u8(2).u8(0).u8(1),
                                 MessageBuilder().u8(55).u8(0).u8(1),
                                 MessageBuilder().u8(57).be32(2).be32(1).zeros(256),
                                 MessageBuilder().u8(60).be32(3).be32(4)});
    Write("dispatcher", "yarkon", dispatcherInput(Capacity(w, h), cursorRoom, 0,
                                                  Concat({Update(w, h, encoding::kYarkon, 0, yarkon), others,
                                                          Update(w, h, encoding::kYarkon, 0, yarkonPartial)})));
    // The read piece of 3 splits nearly every field across reads. The second cursor reaches past
    // the picture: 60 + 8 is 68 on a width of 64, while 40 + 8 just meets the height of 48.
    Write("dispatcher", "quick_cursor",
          dispatcherInput(Capacity(w, h), cursorRoom, 3,
                          Concat({Update(w, h, encoding::kYarkon, 1, yarkon), CursorMessage(5, 6, 16, 16),
                                  Update(w, h, encoding::kYarkon, 1, yarkonPartial), CursorMessage(60, 40, 8, 8)})));
    // The encoding changes from one update to the next within a single stream, so the decoder has
    // to change as well.
    Write("dispatcher", "aspeed_jpeg",
          dispatcherInput(Capacity(w, h), cursorRoom, 0,
                          Concat({Update(w, h, encoding::kAspeedJpeg, 0, jpeg), others,
                                  Update(w, h, encoding::kYarkon, 0, yarkon)})));
    // One byte per read and no cursor room. A 1 x 1 update follows the unknown encoding, and the
    // stream ends on a lone type byte 200 with nothing behind it.
    Write("dispatcher", "unknown_encoding",
          dispatcherInput(Capacity(w, h), 0, 1,
                          Concat({Update(w, h, 12345, 0, Bytes(40, 1)), Update(1, 1, encoding::kYarkon, 0, Bytes(4, 0)),
                                  MessageBuilder().u8(200)})));

    const Bytes ast = Ast2100(w, h, ast2100_encoder::Sampling::k420, true, 13);
    const Bytes hermon =
        hermon_encoder::EncodeFullScreen(Picture(w, h, 14), hermon_encoder::Depth::k16Bit).payload;
    const Bytes pilot3 = pilot3_encoder::EncodePlanes(Picture(64, 64, 15), 16).payload;
    // Payload is a reference to one of the three byte strings above, which outlive the loop. The
    // height is kept per format because the pilot3 picture is 64 high and the others are 48.
    struct Format {
        const char* name;
        int32_t number;
        const Bytes& payload;
        int height;
    };
    for (const Format& f : {Format{"ast2100", encoding::kAst2100, ast, h}, Format{"hermon", encoding::kHermon, hermon, h},
                            Format{"pilot3", encoding::kPilot3, pilot3, 64}}) {
        // Capacity32 gives 16384 for both heights, so one expression suits all three formats. The
        // pairing is the reverse of quick_cursor: a cursor message follows the mode 0 update, and
        // other messages follow the mode 1 update.
        Write("dispatcher", f.name,
              dispatcherInput(Capacity32(w, static_cast<size_t>(f.height)), cursorRoom, 0,
                              Concat({Update(w, f.height, f.number, 0, f.payload), CursorMessage(8, 8, 16, 16),
                                      Update(w, f.height, f.number, 1, f.payload), others})));
        // Playback input has no header for capacities or read size; the target takes the bytes as
        // the recording itself.
        Write("playback", f.name, Concat({Update(w, f.height, f.number, 0, f.payload),
                                          Update(w, f.height, f.number, 0, f.payload)}));
    }

    testctl::ServerInit init;
    const Bytes version = MessageBuilder().text("RFB 003.008\n");
    // The leading 0 puts no limit on a read. Two security types are offered, 1 and 2, and the
    // 32-bit result 0 lets the login go on to the server initialisation.
    Write("handshake", "login_ok",
          Concat({Bytes{0}, version, MessageBuilder().u8(2).u8(1).u8(2), Bytes(24, 0x11),
                  MessageBuilder().be32(0), testctl::Script::ServerInitMessage(init)}));
    // Reads return at most 5 bytes, so the 12-byte version line arrives in three parts. Result 1
    // means failure and is followed by the reason, whose length 14 must match the text.
    Write("handshake", "login_refused",
          Concat({Bytes{5}, version, MessageBuilder().u8(1).u8(1), Bytes(24, 0),
                  MessageBuilder().be32(1).be32(14).text("Wrong password")}));
    // The list of security types is empty, yet the rest of a successful login follows, so going on
    // regardless would find plausible bytes.
    Write("handshake", "no_types", Concat({Bytes{0}, version, MessageBuilder().u8(0), Bytes(24, 0),
                                          MessageBuilder().be32(0), testctl::Script::ServerInitMessage(init)}));

    // Recording files: updates as they came, nothing else.
    Write("playback", "yarkon", Concat({Update(w, h, encoding::kYarkon, 0, yarkon),
                                        Update(w, h, encoding::kYarkon, 0, yarkonPartial),
                                        Update(w, h, encoding::kYarkon, 0, {})}));
    Write("playback", "aspeed_jpeg", Concat({Update(w, h, encoding::kAspeedJpeg, 0, jpeg),
                                             Update(w, h, encoding::kAspeedJpeg, 0, jpeg)}));
    // The length field still names the full payload while half of the message is gone, so the file
    // ends in the middle of a read.
    Bytes cut = Update(w, h, encoding::kYarkon, 0, yarkon);
    cut.resize(cut.size() / 2);
    Write("playback", "cut_in_payload", cut);

    // The session target: steps, the controller's bytes fed in pieces of at
    // most 255 before the step that reads them.
    auto feed = [](uint8_t step, const Bytes& bytes) {
        Bytes out;
        // Every piece gets its own op and length byte, because the length must fit in one byte.
        // 600 bytes become pieces of 255, 255 and 90; an empty string gives no step at all.
        for (size_t at = 0; at < bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - at);
            out.push_back(step);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        }
        return out;
    };
    // The controller's whole side of a successful login, prepared in advance so that the client
    // never waits for an answer.
    const Bytes login = Concat({version, MessageBuilder().u8(1).u8(1), Bytes(24, 0x11), MessageBuilder().be32(0),
                                testctl::Script::ServerInitMessage(init)});
    // Each op is followed by exactly the argument bytes the target reads for it: two for the
    // keyboard, four for the mouse, three for the QoS parameters, none for the other two. One byte
    // more or less would turn later ops into arguments.
    const Bytes events{fuzz::kKeyboardAction, 4, 1, fuzz::kMouseAction, 3, 4, 1, 0, fuzz::kSendKeepAliveAck,
                       fuzz::kGetScreenUILang, fuzz::kSetQosParameter, 1, 2, 3};
    // The login goes to the next connection because kKeepActive is what makes it current; the
    // frames can be fed to the current one only after that. The same events are repeated after
    // kDestory to call into a session that has ended.
    Write("session", "login_frames_destory",
          Concat({feed(fuzz::kFeedNext, login), Bytes{fuzz::kKeepActive, fuzz::kCheckValidUser, fuzz::kInit},
                  feed(fuzz::kFeedCurrent, Concat({Update(w, h, encoding::kYarkon, 0, yarkon), others})),
                  Bytes{fuzz::kUpdateImage, fuzz::kRunImage, fuzz::kRunImage, fuzz::kRunImage}, events,
                  Bytes{fuzz::kDestory}, events, Bytes{fuzz::kRunImage}}));
    // Everything asked for before the login: nothing of it may be sent.
    Write("session", "calls_inside_the_login",
          Concat({feed(fuzz::kFeedNext, login), Bytes{fuzz::kKeepActive, fuzz::kInit}, events,
                  Bytes{fuzz::kUpdateImage, fuzz::kRunImage, fuzz::kCheckValidUser}, events, Bytes{fuzz::kDestory}}));
    // No controller bytes are fed, so the connection stays open but silent. None of these steps
    // takes an argument, so each byte is one call.
    Write("session", "playback_without_login",
          Bytes{fuzz::kKeepActive, fuzz::kInit, fuzz::kLoad, fuzz::kRunImage, fuzz::kStop, fuzz::kRunImage,
                fuzz::kUnload, fuzz::kStartCapture, fuzz::kRunImage, fuzz::kDestory});
}

}  // namespace

// Returns 2 on wrong usage, while a seed that cannot be opened ends the run with 1 from inside
// Write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // Must come before the three calls below, which build their paths from it. Their own order is
    // free, as no two of them write to the same folder.
    g_root = argv[1];
    DecoderSeeds();
    CompressionSeeds();
    SessionSeeds();
    return 0;
}
