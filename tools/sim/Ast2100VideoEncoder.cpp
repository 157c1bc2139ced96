/*
 * Turns pictures into AST2100 payloads in three stages: form words become encoder options, the
 * options fix the block size and desktop limits, and each encode compares the current picture with
 * the previous one before handing both to the encoder. options_ and facts_ describe the same state
 * twice, so code that alters the sampling must rebuild the facts. A quality change takes effect at
 * the next encode.
 */
#include "sim/Ast2100VideoEncoder.h"

#include <algorithm>

#include "decoder/RMDecoder.h"
#include "decoder/aspeed/ast2100_constants.h"

namespace sim {
namespace enc = ast2100_encoder;

namespace {

enc::RgbImage ToRgb(const Picture& p) {
    enc::RgbImage out(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = out.mut(x, y);
            const uint32_t c = p.at(x, y);
            px[0] = RedOf(c);
            px[1] = GreenOf(c);
            px[2] = BlueOf(c);
        }
    return out;
}

}  // namespace

std::unique_ptr<VideoEncoder> Ast2100VideoEncoder::FromForm(const FormWords& form, std::string& error) {
    // Bare words are applied from left to right, so the last of two that disagree wins: "420,444"
    // ends as 444.
    enc::Options o;
    o.lumaLevel = kFinestLevel;
    o.chromaLevel = kFinestLevel;
    for (const std::string& w : form.bare) {
        if (w == "420") o.sampling = enc::Sampling::k420;
        else if (w == "422") {
            // The viewer's quality mode 422 stands for 4:2:0 on the wire; a form that says 422 would promise 4:2:2.
            error = "ast2100: there is no 4:2:2 form; 420 (the viewer's quality mode 422) or 444";
            return nullptr;
        }
        else if (w == "444") o.sampling = enc::Sampling::k444;
        else if (w == "vq") o.useVq = true;
        else if (w == "novq") o.useVq = false;
        else {
            error = "ast2100: unknown form word \"" + w + "\" (420|444, level=N, chroma=N, vq|novq)";
            return nullptr;
        }
    }
    // -1 means that no chroma level was given. number() leaves its output alone when the key is
    // absent and accepts only 0 to 11 here, so -1 cannot come from the form itself.
    int chroma = -1;
    if (!form.number("level", 0, kFinestLevel, o.lumaLevel) || !form.number("chroma", 0, kFinestLevel, chroma)) {
        error = "ast2100: levels are 0 to 11";
        return nullptr;
    }
    // number() looks only at the key it is asked for, so a misspelt key would pass unnoticed
    // without this loop.
    for (const auto& [k, v] : form.values)
        if (k != "level" && k != "chroma") {
            error = "ast2100: unknown form value \"" + k + "\"";
            return nullptr;
        }
    // "level=5" gives 5 for both components, "level=5,chroma=9" gives 5 and 9, and "chroma=9"
    // alone gives 11 and 9.
    o.chromaLevel = chroma >= 0 ? chroma : o.lumaLevel;
    return std::make_unique<Ast2100VideoEncoder>(o);
}

// Uses the syntax that FromForm reads, so parsing the result gives the same sampling, levels and
// VQ choice again.
std::string Ast2100VideoEncoder::form() const {
    return std::string(options_.sampling == enc::Sampling::k420 ? "420" : "444") +
           ",level=" + std::to_string(options_.lumaLevel) + ",chroma=" + std::to_string(options_.chromaLevel) +
           (options_.useVq ? ",vq" : ",novq");
}

Ast2100VideoEncoder::Ast2100VideoEncoder(const enc::Options& options)
    : FormatEncoder(FactsFor(options)), options_(options) {}

FormatFacts Ast2100VideoEncoder::FactsFor(const enc::Options& options) {
    // The limits are in pixels: 256 columns by 128 rows make the 32768 blocks. That is 4096 x 2048
    // with 16-pixel blocks and 2048 x 1024 with 8-pixel ones.
    const int block = options.sampling == enc::Sampling::k420 ? 16 : 8;
    // Block positions are 8 bits; the changed-block list holds 32768 blocks.
    return {"ast2100", encoding::kAst2100, block, false, 256 * block, 128 * block, true, 1};
}

bool Ast2100VideoEncoder::setQuality(int level, int mode) {
    // A separate chroma level from the form is lost here.
    options_.lumaLevel = options_.chromaLevel = std::clamp(level, 0, kFinestLevel);
    if (mode == ast2100_format::kMode420) options_.sampling = enc::Sampling::k420;
    if (mode == ast2100_format::kMode444) options_.sampling = enc::Sampling::k444;
    facts_ = FactsFor(options_);
    return true;
}

EncodedFrame Ast2100VideoEncoder::encode(const Picture& current, const Picture* previous) {
    EncodedFrame out;
    out.full = previous == nullptr;
    out.blocks = ChangedBlocks(current, previous, blockSize());
    // With nothing changed the payload stays empty, and the costly conversion of both pictures is
    // skipped.
    if (out.blocks.empty()) return out;
    const enc::RgbImage image = ToRgb(current);
    // Declared outside the condition because o.previous points to it and it must outlive the
    // EncodeFrame call.
    enc::RgbImage before;
    // Works on a copy, so the pointer to a local image does not stay behind in options_.
    enc::Options o = options_;
    if (previous != nullptr) {
        before = ToRgb(*previous);
        o.previous = &before;
    }
    out.payload = enc::EncodeFrame(image, o);
    return out;
}

}  // namespace sim
