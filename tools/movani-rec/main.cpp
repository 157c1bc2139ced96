// movani-rec: look into recordings and turn them into pictures or a video.
//   movani-rec info FILE [--summary]
//   movani-rec export FILE DIR [--every N] [--last]
//   movani-rec export FILE --video OUT.mp4 [--fps N]
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "movani-rec/Export.h"
#include "movani-rec/RecordingScan.h"
#include "movani-rec/Video.h"
#include "movani_version.h"
#include "platform/Terminal.h"

namespace {

// Goes to standard output when help is asked for and to standard error after a mistake on the
// command line.
constexpr const char* kUsage =
    "usage: movani-rec info FILE [--summary]\n"
    "       movani-rec export FILE DIR [--every N] [--last]\n"
    "       movani-rec export FILE --video OUT.mp4 [--fps N]\n"
    "  info             one line per record (offset, rectangle, encoding, cursor word, payload bytes);\n"
    "                   --summary: records and payload bytes per encoding, the resolutions, the file size\n"
    "  export ... DIR   replays the recording through the viewer's decoders and writes frame-NNNNNN.png\n"
    "                   into DIR: every frame, every Nth (--every N) or the last (--last)\n"
    "  export --video   the frames as an H.264 video at N frames per second (default 30; a recording\n"
    "                   keeps no times, so every record is one frame); needs the ffmpeg program\n"
    "  --help           this help; --version: the version\n";

// Exit code 2 marks a wrong command line; failures while working on a file return 1.
int UsageError(const std::string& what) {
    std::fprintf(stderr, "movani-rec: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// Prints the reason itself, so callers just return 1 on null. On success the caller owns the file
// and must close it.
FILE* Open(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) std::fprintf(stderr, "movani-rec: cannot open %s: %s\n", path, std::strerror(errno));
    return f;
}

const char* EncodingName(int32_t e) {
    switch (e) {
        case 87: return "ast2100";
        case 88: return "aspeed-jpeg";
        case 89: return "hermon";
        case 96: return "yarkon";
        case 97: return "pilot3";
        default: return nullptr;
    }
}

// 87 gives "ast2100 (87)", and a number without a name, such as 5, gives "encoding 5".
std::string EncodingText(int32_t e) {
    const char* name = EncodingName(e);
    return name != nullptr ? std::string(name) + " (" + std::to_string(e) + ")" : "encoding " + std::to_string(e);
}

int Damaged(const char* path, const rec::Scan& scan) {
    std::fprintf(stderr, "movani-rec: %s is damaged: %s\n", path, scan.problem.c_str());
    return 1;
}

int Empty(const char* path) {
    std::fprintf(stderr, "movani-rec: %s is empty: it holds no record\n", path);
    return 1;
}

// Gathers everything in one pass and then prints. It says nothing about damage; Info reports that
// afterwards.
int Summary(const char* path, const rec::Scan& scan) {
    struct Counts {
        size_t records = 0;
        uint64_t bytes = 0;
        // Starting at the two extremes lets the first payload set both values.
        int32_t smallest = INT32_MAX, largest = 0;
    };
    // The map prints encodings in ascending numeric order, and the set keeps each width and height
    // pair once, with the signs as recorded.
    std::map<int32_t, Counts> perEncoding;
    std::set<std::pair<int, int>> sizes;
    for (const rec::Record& r : scan.records) {
        // The first use of an encoding creates its entry and the count goes up at once, so the
        // average below never divides by 0.
        Counts& c = perEncoding[r.encoding];
        ++c.records;
        // A negative length counts as 0 bytes, matching the scan, which reads no payload for it.
        const int32_t payload = std::max(r.payloadLength, 0);
        c.bytes += static_cast<uint64_t>(payload);
        c.smallest = std::min(c.smallest, payload);
        c.largest = std::max(c.largest, payload);
        sizes.emplace(r.width, r.height);
    }
    std::printf("%s: %zu records, %" PRIu64 " bytes\n", path, scan.records.size(), scan.fileSize);
    for (const auto& [encoding, c] : perEncoding)
        std::printf("  %-20s %zu records, payloads %" PRIu64 " bytes (%d to %d, %" PRIu64 " on average)\n",
                    EncodingText(encoding).c_str(), c.records, c.bytes, c.smallest, c.largest,
                    c.bytes / c.records);
    std::string resolutions;
    for (const auto& [w, h] : sizes) resolutions += (resolutions.empty() ? "" : ", ") + std::to_string(w) + "x" +
                                                     std::to_string(h);
    std::printf("  resolution%s %s\n", sizes.size() == 1 ? "" : "s", resolutions.c_str());
    return 0;
}

int Info(int argc, char** argv) {
    if (argc < 3) return UsageError("info needs a recording FILE");
    const char* path = argv[2];
    bool summary = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--summary") == 0) summary = true;
        else return UsageError(std::string("info: unknown argument ") + argv[i]);
    }
    FILE* f = Open(path);
    if (f == nullptr) return 1;
    rec::Scan scan = rec::ScanRecording(f);
    // The scan holds all that is printed below, so the file can be closed already.
    std::fclose(f);
    if (scan.fileSize == 0) return Empty(path);
    if (summary) {
        Summary(path, scan);
        return scan.damaged ? Damaged(path, scan) : 0;
    }
    // The column widths here and in the row format below belong together; change both or the table
    // loses its alignment.
    std::printf("%-6s %-10s %-24s %-8s %-6s %s\n", "index", "offset", "rectangle", "encoding", "cursor", "payload");
    for (const rec::Record& r : scan.records) {
        // Four 16-bit numbers of up to 6 characters, 3 separators and the final zero take 28 bytes
        // at most. A negative offset prints as in 800x600+-16+0.
        char rect[48];
        std::snprintf(rect, sizeof rect, "%dx%d+%d+%d", r.width, r.height, r.x, r.y);
        std::printf("%-6zu %-10" PRIu64 " %-24s %-8d %-6u %d\n", r.index, r.offset, rect, r.encoding, r.cursorMode,
                    r.payloadLength);
    }
    std::printf("%zu complete records, %" PRIu64 " bytes\n", scan.records.size(), scan.fileSize);
    return scan.damaged ? Damaged(path, scan) : 0;
}

// Redraws one line on standard error by returning to its start. With 25 of 100 done, `filled` is
// 25 * 40 / 100 = 10, so 10 marks and 30 blanks appear.
void Progress(size_t done, size_t total) {
    if (total == 0) return;
    int width = 40;
    int filled = static_cast<int>(done * static_cast<size_t>(width) / total);
    // The precision cuts the string of marks to `filled`, and the field width pads an empty string
    // for the rest. The string must therefore have at least `width` characters.
    std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu", filled, "########################################", width - filled, "",
                 done, total);
    if (done == total) std::fputc('\n', stderr);
}

// Accepts a decimal number only if the whole text is used up, so "12x" and "" fail. `out` keeps
// its old value on failure, and the bounds must fit an int for the cast at the end.
bool Count(const char* option, const char* text, long lo, long hi, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || v < lo || v > hi) {
        std::fprintf(stderr, "movani-rec: %s takes a number from %ld to %ld, not \"%s\"\n%s", option, lo, hi, text,
                     kUsage);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Checks the whole command line first, then looks for ffmpeg, then opens the recording. Mistakes
// in the arguments thus return 2 before any file is touched.
int Export(int argc, char** argv) {
    if (argc < 3) return UsageError("export needs a recording FILE");
    const char* path = argv[2];
    rec::ExportOptions options;
    std::string video;
    int fps = 30;
    bool fpsGiven = false, pictures = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--every" || a == "--video" || a == "--fps") {
            if (!hasValue) return UsageError(a + " needs a value");
            // Stepping over the value keeps the loop from taking it for the folder.
            const char* v = argv[++i];
            if (a == "--every") {
                if (!Count("--every", v, 1, 1000000, options.every)) return 2;
                // Remembered separately, because --every 1 leaves the options at their default and
                // could not be told from no option when --video is checked.
                pictures = true;
            } else if (a == "--fps") {
                if (!Count("--fps", v, 1, 240, fps)) return 2;
                fpsGiven = true;
            } else {
                video = v;
            }
        } else if (a == "--last") {
            options.lastOnly = true;
            pictures = true;
        } else if (a.rfind("-", 0) == 0) {
            // Anything that starts with a dash counts as an option, so a folder named that way has
            // to be given as ./-name.
            return UsageError("export: unknown option " + a);
        } else if (options.dir.empty()) {
            options.dir = a;
        } else {
            return UsageError("export: unexpected argument " + a + " (the folder is " + options.dir + ")");
        }
    }
    // Conflicts are judged after the loop so that the order of the arguments does not matter.
    if (!video.empty() && (!options.dir.empty() || pictures))
        return UsageError("export writes pictures into a folder or one --video, not both");
    if (video.empty() && options.dir.empty()) return UsageError("export needs a folder DIR or --video OUT.mp4");
    if (video.empty() && fpsGiven) return UsageError("--fps goes with --video");
    std::string ffmpeg;
    if (!video.empty()) {
        ffmpeg = rec::FindFfmpeg();
        if (ffmpeg.empty()) {
            std::fprintf(stderr, "movani-rec: export --video needs the ffmpeg program, which is not on PATH "
                                 "(Debian: apt-get install ffmpeg)\n");
            return 1;
        }
    }
    FILE* f = Open(path);
    if (f == nullptr) return 1;
    // This scan supplies the total for the progress bar and the canvas size for the video.
    // ExportRecording scans again from the current position, which is why the file is rewound
    // below.
    rec::Scan scan = rec::ScanRecording(f);
    if (scan.fileSize == 0) {
        std::fclose(f);
        return Empty(path);
    }
    std::rewind(f);
    const size_t total = scan.records.size();
    // Without a terminal no callback is set, which keeps the redrawn bar out of redirected output.
    if (platform::IsTerminal(stderr)) options.progress = [total](size_t done) { Progress(std::min(done, total), total); };
    std::unique_ptr<rec::VideoWriter> writer;
    std::string videoError;
    if (!video.empty()) {
        // Each side takes its own maximum: records of 1024x600 and 800x768 give a canvas of
        // 1024x768, on which every frame fits. The sizes are widened to int before abs because
        // they are signed 16-bit values.
        int width = 0, height = 0;
        for (const rec::Record& r : scan.records) {
            width = std::max(width, std::abs(static_cast<int>(r.width)));
            height = std::max(height, std::abs(static_cast<int>(r.height)));
        }
        // The minimum of 2 keeps the canvas from being empty when the records have no size.
        writer = std::make_unique<rec::VideoWriter>(ffmpeg, video, std::max(width, 2), std::max(height, 2), fps);
        if (!writer->start(videoError)) {
            std::fclose(f);
            std::fprintf(stderr, "movani-rec: %s\n", videoError.c_str());
            return 1;
        }
        // Captures `writer` by reference, which works because the writer outlives the
        // ExportRecording call. A failed write returns false and so ends the replay.
        options.sink = [&](const imageio::RgbImage& frame, size_t, std::string& error) {
            return writer->write(frame, error);
        };
    }
    rec::ExportResult result = rec::ExportRecording(f, options);
    std::fclose(f);
    if (writer) {
        // Runs even when the replay stopped early, so the frames sent up to then still end up in a
        // finished video.
        const bool ok = writer->finish(videoError);
        std::printf("%zu frames replayed, %zu frames in %s at %d frames per second\n", result.frames, result.written,
                    video.c_str(), fps);
        if (!ok) {
            std::fprintf(stderr, "movani-rec: %s\n", videoError.c_str());
            return 1;
        }
    } else {
        std::printf("%zu frames replayed, %zu pictures written to %s\n", result.frames, result.written,
                    options.dir.c_str());
    }
    // A damaged recording exits with 1 although the output made before the damage is kept.
    if (!result.complete) {
        std::fprintf(stderr, "movani-rec: %s: %s\n", path, result.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A video program that stops early is reported, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc < 2) return UsageError("a command is needed: info or export");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s", kUsage);
        return 0;
    }
    if (command == "--version") {
        std::printf("movani-rec %s\n", MOVANI_VERSION);
        return 0;
    }
    // The commands get the full argument list, so FILE is at index 2 and their options start at 3.
    if (command == "info") return Info(argc, argv);
    if (command == "export") return Export(argc, argv);
    return UsageError("unknown command " + command + " (info or export)");
}
