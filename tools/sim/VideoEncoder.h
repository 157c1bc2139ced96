// One video format as the simulator sends it: the payload of a framebuffer
// update for the whole desktop or for the blocks that changed, and what the
// viewer's decoder should then show, so tests can compare.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Picture.h"

namespace sim {

// Where the decoder puts pixels in the host's frame buffer.
struct FrameLayout {
    int stride = 0;      // pixels from one row to the next
    int rows = 0;        // rows the buffer must hold
    int blueOffset = 0;  // byte of blue in each 4-byte pixel; green and red follow
    size_t bytes() const { return static_cast<size_t>(stride) * static_cast<size_t>(rows) * 4; }
};

struct EncodedFrame {
    std::vector<uint8_t> payload;
    std::vector<Block> blocks;  // the blocks the payload draws, in block units
    bool full = false;          // the payload draws the whole screen
};

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    virtual std::string name() const = 0;
    // The form in the words of --form, with every default spelled out.
    virtual std::string form() const = 0;
    virtual int32_t encoding() const = 0;
    // Changes are looked for in blocks of this size.
    virtual int blockSize() const = 0;
    // Whether a payload can carry some blocks only; otherwise every update
    // sends the whole screen.
    virtual bool partialUpdates() const = 0;
    // With `previous` null a full frame; otherwise the blocks that differ
    // from it (none: an empty payload).
    virtual EncodedFrame encode(const Picture& current, const Picture* previous) = 0;
    // The viewer's quality level and mode (message 50); false when the
    // format has no such setting.
    virtual bool setQuality(int level, int mode) {
        (void)level;
        (void)mode;
        return false;
    }
    // Lossless formats: `shown` is exactly what the decoder draws. Lossy
    // formats give the picture itself; compare within a tolerance.
    virtual bool lossless() const = 0;
    virtual Picture shown(const Picture& p) const { return p; }
    virtual FrameLayout layout(int width, int height) const = 0;
    // The largest desktop the format can address.
    virtual int maxWidth() const = 0;
    virtual int maxHeight() const = 0;
};

// What every format states the same way, once: its name and encoding
// number, the block size changes are looked for in, whether the decoder
// shows the picture exactly, the largest desktop it can address, and where
// its decoder puts pixels (rows of whole blocks or of the screen's width).
struct FormatFacts {
    const char* name;
    int32_t encoding;
    int blockSize;
    bool lossless;
    int maxWidth;
    int maxHeight;
    bool blockRows = false;  // rows and the row count rounded up to whole blocks
    int blueOffset = 1;
};

class FormatEncoder : public VideoEncoder {
public:
    std::string name() const override { return facts_.name; }
    int32_t encoding() const override { return facts_.encoding; }
    int blockSize() const override { return facts_.blockSize; }
    bool lossless() const override { return facts_.lossless; }
    int maxWidth() const override { return facts_.maxWidth; }
    int maxHeight() const override { return facts_.maxHeight; }
    FrameLayout layout(int width, int height) const override {
        if (!facts_.blockRows) return {width, height, facts_.blueOffset};
        const int b = facts_.blockSize;
        return {(width + b - 1) / b * b, (height + b - 1) / b * b, facts_.blueOffset};
    }

protected:
    explicit FormatEncoder(const FormatFacts& facts) : facts_(facts) {}
    FormatFacts facts_;
};

// The words of a --form value: separated by ',', '+' or spaces; "key=value"
// or bare.
struct FormWords {
    std::vector<std::string> bare;
    std::vector<std::pair<std::string, std::string>> values;
    bool has(const std::string& word) const;
    // The value of `key`, or `fallback`; false when present but not a number
    // in [lo, hi].
    bool number(const std::string& key, int lo, int hi, int& out) const;
};
FormWords ParseForm(const std::string& form);

// The encoder of `name` in `form` (empty: the format's default form), or null
// with the reason in `error`.
std::unique_ptr<VideoEncoder> MakeEncoder(const std::string& name, const std::string& form, std::string& error);
// Every format name, and whether its encoder is built in.
std::vector<std::pair<std::string, bool>> EncoderNames();
// A line of help on the forms of every format.
std::string FormHelp();

}  // namespace sim
