// The formats the simulator can send. The encoders of some formats live in
// other parts of the tree and may not be there yet; the build says which
// ones are (MOVANI_SIM_WITH_*), and the others are refused by name.
#include <cctype>
#include <cstdlib>

#include "sim/AspeedJpegVideoEncoder.h"
#include "sim/VideoEncoder.h"
#include "sim/YarkonVideoEncoder.h"
#if MOVANI_SIM_WITH_AST2100
#include "sim/Ast2100VideoEncoder.h"
#endif
#if MOVANI_SIM_WITH_HERMON_PILOT3
#include "sim/HermonVideoEncoder.h"
#include "sim/Pilot3VideoEncoder.h"
#endif

namespace sim {

// Finds a word in either shape: "tiles" matches as a bare word, and "level" matches when the form
// says "level=5".
bool FormWords::has(const std::string& word) const {
    for (const std::string& b : bare)
        if (b == word) return true;
    for (const auto& [k, v] : values)
        if (k == word) return true;
    return false;
}

// An absent key counts as success and leaves `out` untouched, so callers put their default there
// first. If a key is repeated, each value must be valid and the last one wins.
bool FormWords::number(const std::string& key, int lo, int hi, int& out) const {
    for (const auto& [k, v] : values) {
        if (k != key) continue;
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || n < lo || n > hi) return false;
        out = static_cast<int>(n);
    }
    return true;
}

FormWords ParseForm(const std::string& form) {
    FormWords out;
    std::string word;
    // Ends the current word. Empty words are dropped, so "444, vq" with both a comma and a space
    // still gives two words.
    auto flush = [&] {
        if (word.empty()) return;
        // Splits at the first '='. "level=" gives an empty value, which number() refuses.
        const size_t eq = word.find('=');
        if (eq == std::string::npos) out.bare.push_back(word);
        else out.values.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        word.clear();
    };
    for (char ch : form) {
        // The casts matter: isspace and tolower are undefined for negative values, which a plain
        // char can hold. "444 Level=9+VQ" ends as the bare words "444" and "vq" and the value
        // level 9.
        if (ch == ',' || ch == '+' || std::isspace(static_cast<unsigned char>(ch))) flush();
        else word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    flush();
    return out;
}

namespace {

struct Format {
    const char* name;
    bool built;
    // Null in the rows where `built` is false, so test that flag before calling.
    std::unique_ptr<VideoEncoder> (*make)(const FormWords&, std::string&);
    const char* forms;
};

// A format that is not built keeps its row, so its name is still recognised and the help can list
// it. The row order is also the order of the help and of EncoderNames.
const Format kFormats[] = {
#if MOVANI_SIM_WITH_AST2100
    {"ast2100", true, &Ast2100VideoEncoder::FromForm, "420|444 (no 422: the format has no 4:2:2), level=0..11, chroma=0..11, vq|novq (default 444,level=11,vq)"},
#else
    {"ast2100", false, nullptr, "420|444 (no 422: the format has no 4:2:2), level=0..11, chroma=0..11, vq|novq (default 444,level=11,vq)"},
#endif
    {"aspeed-jpeg", true, &AspeedJpegVideoEncoder::FromForm, "level=0..7 (default level=7)"},
#if MOVANI_SIM_WITH_HERMON_PILOT3
    {"hermon", true, &HermonVideoEncoder::FromForm, "full|tiles, 8|16 (default full,16)"},
#else
    {"hermon", false, nullptr, "full|tiles, 8|16 (default full,16)"},
#endif
    {"yarkon", true, &YarkonVideoEncoder::FromForm, "raw|hextile, plain|huffman|rle (default hextile,plain)"},
#if MOVANI_SIM_WITH_HERMON_PILOT3
    {"pilot3", true, &Pilot3VideoEncoder::FromForm, "planes32|planes16|palette8|palette4|text, tiles (default planes32)"},
#else
    {"pilot3", false, nullptr, "planes32|planes16|palette8|palette4|text, tiles (default planes32)"},
#endif
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeEncoder(const std::string& name, const std::string& form, std::string& error) {
    for (const Format& f : kFormats) {
        if (name != f.name) continue;
        // Must come before the call below, which would otherwise go through a null pointer.
        if (!f.built) {
            error = name + ": this build has no encoder for it yet";
            return nullptr;
        }
        // A null result here means the format refused the form and has put its own message in
        // `error`.
        return f.make(ParseForm(form), error);
    }
    error = "unknown encoding \"" + name + "\" (ast2100, aspeed-jpeg, hermon, yarkon, pilot3)";
    return nullptr;
}

// Includes the formats that are not built; the flag in each pair tells them apart.
std::vector<std::pair<std::string, bool>> EncoderNames() {
    std::vector<std::pair<std::string, bool>> out;
    for (const Format& f : kFormats) out.emplace_back(f.name, f.built);
    return out;
}

std::string FormHelp() {
    std::string out;
    for (const Format& f : kFormats) {
        out += "      ";
        out += f.name;
        out += ": ";
        out += f.forms;
        if (!f.built) out += " (not in this build)";
        out += '\n';
    }
    return out;
}

}  // namespace sim
