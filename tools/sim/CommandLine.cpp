/*
 * Turns the argument list into a SimOptions, one option at a time, and builds the help text. Each
 * option that takes a value first fetches the next argument, then has it checked and converted by
 * one of the strict helpers for whole numbers, reals or lists, and only then stores it. The first
 * mistake ends parsing with a message in the error string. The options filled in before that stay
 * changed, so the caller should use the result only on success.
 */
#include "sim/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "sim/VideoEncoder.h"

namespace sim {
namespace {

// 64-bit: `long` is 32 bits on Windows and the 32-bit fields need all of them.
bool Number(const std::string& text, long long lo, long long hi, long long& out) {
    // strtoll reads nothing from an empty text and leaves `end` on the terminator, so without this
    // test "" would count as a valid 0.
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale value from an
    // earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    // Base 0 also takes hexadecimal and octal: "0x10" is 16 and "010" is 8.
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // The `end` test refuses trailing characters, as in "80x". `out` is written only after every
    // test has passed, so a failure keeps the caller's value.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool Real(const std::string& text, double lo, double hi, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Written as a negated "inside the range" because strtod accepts "nan": both comparisons are
    // false for it, so it is refused, while `v < lo || v > hi` would let it through.
    if (*end != '\0' || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

// "a,b,c" into numbers of 0..`hi`; between `minCount` and `maxCount` of them.
bool List(const std::string& text, long long hi, size_t minCount, size_t maxCount, std::vector<long long>& out) {
    out.clear();
    size_t start = 0;
    // `<=` rather than `<` lets a trailing comma be noticed. For "1," the second round starts at
    // 2, which equals the size, so the item is empty and Number refuses it. An empty text fails in
    // the same way in the first round.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long long v = 0;
        if (!Number(item, 0, hi, v)) return false;
        out.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The count is checked last, and `out` may hold some items even when the result is false.
    return out.size() >= minCount && out.size() <= maxCount;
}

}  // namespace

// The text is joined at run time so that the form help and the two limits come from the values the
// program itself uses and cannot drift away from them.
std::string Usage() {
    return "usage: movani-sim [options]\n"
           "  --port N               loopback port (default 5900; 0 picks a free one); \"PORT n\" is the\n"
           "                         first line of standard output\n"
           "  --user NAME            the user name to accept (default admin); the password is the\n"
           "                         setting MOVANI_SIM_PASSWORD (default demo)\n"
           "  --encoding NAME        ast2100 | aspeed-jpeg | hermon | yarkon | pilot3 (default yarkon)\n"
           "  --form WORDS           the format's form, words separated by commas:\n" +
           FormHelp() +
           "  --image FILE.png       serve a still picture instead of the built-in console; a still\n"
           "                         picture is sent again " + std::to_string(kStillRepeatMs) + " ms after the last update when the\n"
           "                         viewer asks for a change (it has none), so every request is answered\n"
           "  --synthetic NAME       serve a generated still picture of --size instead of the console:\n"
           "                         desktop (windows, text, gradients) or photo (shading, texture)\n"
           "  --size WxH             size of the built-in console or generated picture (default 1024x768)\n"
           "  --cursor-mode 0|1      cursor-mode word of the updates (1: quick cursor)\n"
           "  --encrypt-pointer      ask for encrypted pointer events (MOVANI_POINTER_KEY / _IV)\n"
           "  --keyboard-type N      keyboard type reported in message 53\n"
           "  --pointer-mode N       pointer mode reported in messages 53 and 55\n"
           "  --privilege-at-start   send privilege information after login\n"
           "  --privilege T,S        type and status of privilege information (default 1,4); sent\n"
           "                         at start (with the option above) and for every kick request\n"
           "  --keepalive SECONDS    send a keep-alive every SECONDS\n"
           "  --language A[,B]       values of the language reply; --long-language sends both\n"
           "  --long-language        answer the language query with 8 bytes instead of 4\n"
           "  --session-id N         session identifier of the server initialisation (default 4242)\n"
           "  --config A,B,C,D       the four viewer-configuration bytes (default 1,0,1,1)\n"
           "  --security-types A,B   security types offered (default 1)\n"
           "  --frame-cycle N        encode N full frames of the desktop before serving (each a later\n"
           "                         moment of the console, shifted sideways so that every one differs)\n"
           "                         and answer every update request, incremental too, at once with\n"
           "                         the next of them as a full frame; N from 1 to " + std::to_string(kMaxFrameCycle) + ",\n"
           "                         for measuring the viewer\n"
           "  --mark-frames N        print \"FRAMES n\" on standard output after every N framebuffer\n"
           "                         updates sent (n: the updates so far), for timing a viewer\n"
           "  --frames N             stop after N framebuffer updates\n"
           "  --exit-after-seconds S stop after S seconds\n"
           "  --once                 serve one client and stop when it disconnects\n"
           "  --log FILE             log to FILE instead of standard error\n"
           "  --list                 print the encodings of this build and stop\n"
           "  --help                 this help; --version: the version\n";
}

// Options are handled in order and a repeated one overwrites the earlier value. --help, --version
// and --list only set a flag, so a mistake later on the line is still reported.
bool ParseCommandLine(const std::vector<std::string>& args, const char* passwordSetting, SimOptions& out,
                      std::string& error) {
    SimConfig& c = out.config;
    // A setting that exists but is empty replaces the default password with an empty one; only
    // null keeps the default.
    if (passwordSetting != nullptr) c.password = passwordSetting;
    if (c.password.size() > 24) {
        error = "MOVANI_SIM_PASSWORD is longer than the 24 bytes of the login field";
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, and moves `i` past it so that the loop
        // does not read it as an option. `a` refers to the element in `args`, so it still names
        // the option in messages after the move.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Declared inside the loop, so no text or number carries over from one option to the next.
        std::string v;
        long long n = 0;
        std::vector<long long> list;
        // Returns false so that a caller can report and leave in one statement. It quotes `v`, so
        // the value must have been fetched into `v` first.
        auto bad = [&](const char* what) {
            error = a + ": " + what + " expected, not \"" + v + "\"";
            return false;
        };
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--list") {
            out.list = true;
        } else if (a == "--port") {
            if (!value(v)) return false;
            if (!Number(v, 0, 65535, n)) return bad("a port from 0 to 65535");
            out.port = static_cast<int>(n);
        } else if (a == "--user") {
            if (!value(v)) return false;
            if (v.size() > 24) return bad("a name of at most 24 bytes");
            c.user = v;
        } else if (a == "--encoding") {
            // The name is only stored here. MakeEncoder knows the formats and refuses unknown
            // names, and the form words are likewise left to the chosen format.
            if (!value(out.encoding)) return false;
        } else if (a == "--form") {
            if (!value(out.form)) return false;
        } else if (a == "--image") {
            if (!value(out.image)) return false;
        } else if (a == "--synthetic") {
            if (!value(out.synthetic)) return false;
        } else if (a == "--size") {
            if (!value(v)) return false;
            // Splits at the first 'x': "1024x768" gives "1024" and "768". A hexadecimal width
            // therefore cannot be given, since "0x400x768" yields a width of "0", below the
            // minimum of 16.
            const size_t x = v.find('x');
            long long w = 0, h = 0;
            // Both numbers are read into locals, so a bad height does not leave a new width beside
            // the old height.
            if (x == std::string::npos || !Number(v.substr(0, x), 16, 4096, w) || !Number(v.substr(x + 1), 16, 4096, h))
                return bad("WxH from 16x16 to 4096x4096");
            out.width = static_cast<int>(w);
            out.height = static_cast<int>(h);
        } else if (a == "--cursor-mode") {
            if (!value(v)) return false;
            if (!Number(v, 0, 1, n)) return bad("0 or 1");
            c.cursorMode = static_cast<int32_t>(n);
        } else if (a == "--encrypt-pointer") {
            c.encryptPointer = true;
        } else if (a == "--keyboard-type") {
            if (!value(v)) return false;
            if (!Number(v, 0, 255, n)) return bad("a byte");
            c.keyboardType = static_cast<uint8_t>(n);
        } else if (a == "--pointer-mode") {
            if (!value(v)) return false;
            if (!Number(v, 0, 255, n)) return bad("a byte");
            c.pointerMode = static_cast<uint8_t>(n);
        } else if (a == "--privilege-at-start") {
            c.privilegeAtStart = true;
        } else if (a == "--privilege") {
            if (!value(v)) return false;
            // Exactly two values, each using the full unsigned 32-bit range, which is why the list
            // holds long long.
            if (!List(v, 0xFFFFFFFFLL, 2, 2, list)) return bad("TYPE,STATUS");
            c.privilegeType = static_cast<uint32_t>(list[0]);
            c.privilegeStatus = static_cast<uint32_t>(list[1]);
        } else if (a == "--keepalive") {
            if (!value(v)) return false;
            // Real writes straight into the setting, but only on success. With a minimum of 0.01,
            // zero cannot be given to mean "off".
            if (!Real(v, 0.01, 86400, c.keepAliveSeconds)) return bad("seconds");
        } else if (a == "--language") {
            if (!value(v)) return false;
            if (!List(v, 0xFFFFFFFFLL, 1, 2, list)) return bad("A or A,B");
            c.language[0] = static_cast<uint32_t>(list[0]);
            // With one value the second word is cleared, so an earlier "--language A,B" leaves
            // nothing behind.
            c.language[1] = list.size() > 1 ? static_cast<uint32_t>(list[1]) : 0;
        } else if (a == "--long-language") {
            c.longLanguage = true;
        } else if (a == "--session-id") {
            if (!value(v)) return false;
            if (!Number(v, 0, 0xFFFFFFFFLL, n)) return bad("a 32-bit number");
            c.sessionId = static_cast<uint32_t>(n);
        } else if (a == "--config") {
            if (!value(v)) return false;
            if (!List(v, 255, 4, 4, list)) return bad("four bytes A,B,C,D");
            // List has already insisted on exactly four items, so the indexes 0 to 3 exist.
            for (size_t k = 0; k < 4; ++k) c.viewerConfig[k] = static_cast<uint8_t>(list[k]);
        } else if (a == "--security-types") {
            if (!value(v)) return false;
            if (!List(v, 255, 1, 255, list)) return bad("bytes A,B,...");
            // Replaces the default list instead of adding to it; the order given is kept.
            c.securityTypes.assign(list.begin(), list.end());
        } else if (a == "--frames") {
            if (!value(v)) return false;
            // The upper limit of 2^30 fits a 32-bit `long`, so the cast below loses nothing on
            // Windows.
            if (!Number(v, 1, 1LL << 30, n)) return bad("a count of at least 1");
            c.frames = static_cast<long>(n);
        } else if (a == "--frame-cycle") {
            if (!value(v)) return false;
            // The temporary string lives until the end of the return statement, and bad() copies
            // its text into `error` before that, so passing c_str() is valid.
            if (!Number(v, 1, kMaxFrameCycle, n)) return bad(("a count from 1 to " + std::to_string(kMaxFrameCycle)).c_str());
            c.frameCycle = static_cast<int>(n);
        } else if (a == "--mark-frames") {
            if (!value(v)) return false;
            if (!Number(v, 1, 1LL << 30, n)) return bad("a count of at least 1");
            out.markFrames = static_cast<long>(n);
        } else if (a == "--exit-after-seconds") {
            if (!value(v)) return false;
            // Fractions are accepted, such as 0.5; the range runs from 0.01 to ten million
            // seconds.
            if (!Real(v, 0.01, 1e7, c.exitAfterSeconds)) return bad("seconds");
        } else if (a == "--once") {
            c.once = true;
        } else if (a == "--log") {
            if (!value(out.logFile)) return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Checked after the loop, so the order of the two options does not matter. An empty value
    // counts as not given.
    if (!out.image.empty() && !out.synthetic.empty()) {
        error = "--image and --synthetic each choose the picture: give one of them";
        return false;
    }
    return true;
}

}  // namespace sim
