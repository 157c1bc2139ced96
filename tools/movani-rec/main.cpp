// movani-rec: look into recordings and turn them into pictures.
//   movani-rec info FILE
//   movani-rec export FILE DIR [--every N] [--last]
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "movani-rec/Export.h"
#include "movani-rec/RecordingScan.h"
#include "platform/Terminal.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: movani-rec info FILE\n"
                 "       movani-rec export FILE DIR [--every N] [--last]\n");
    return 2;
}

FILE* Open(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) std::fprintf(stderr, "movani-rec: cannot open %s: %s\n", path, std::strerror(errno));
    return f;
}

int Info(const char* path) {
    FILE* f = Open(path);
    if (f == nullptr) return 1;
    rec::Scan scan = rec::ScanRecording(f);
    std::fclose(f);
    std::printf("%-6s %-10s %-24s %-8s %-6s %s\n", "index", "offset", "rectangle", "encoding", "cursor", "payload");
    for (const rec::Record& r : scan.records) {
        char rect[48];
        std::snprintf(rect, sizeof rect, "%dx%d+%d+%d", r.width, r.height, r.x, r.y);
        std::printf("%-6zu %-10" PRIu64 " %-24s %-8d %-6u %d\n", r.index, r.offset, rect, r.encoding, r.cursorMode,
                    r.payloadLength);
    }
    std::printf("%zu complete records, %" PRIu64 " bytes\n", scan.records.size(), scan.fileSize);
    if (scan.damaged) {
        std::fprintf(stderr, "movani-rec: %s is damaged: %s\n", path, scan.problem.c_str());
        return 1;
    }
    return 0;
}

void Progress(size_t done, size_t total) {
    if (total == 0) return;
    int width = 40;
    int filled = static_cast<int>(done * static_cast<size_t>(width) / total);
    std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu", filled, "########################################", width - filled, "",
                 done, total);
    if (done == total) std::fputc('\n', stderr);
}

int Export(int argc, char** argv) {
    if (argc < 4) return Usage();
    rec::ExportOptions options;
    options.dir = argv[3];
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            options.every = std::atoi(argv[++i]);
            if (options.every < 1) return Usage();
        } else if (std::strcmp(argv[i], "--last") == 0) {
            options.lastOnly = true;
        } else {
            return Usage();
        }
    }
    FILE* f = Open(argv[2]);
    if (f == nullptr) return 1;
    size_t total = rec::ScanRecording(f).records.size();
    std::rewind(f);
    if (platform::IsTerminal(stderr)) options.progress = [total](size_t done) { Progress(std::min(done, total), total); };
    rec::ExportResult result = rec::ExportRecording(f, options);
    std::fclose(f);
    std::printf("%zu frames replayed, %zu pictures written to %s\n", result.frames, result.written,
                options.dir.c_str());
    if (!result.complete) {
        std::fprintf(stderr, "movani-rec: %s: %s\n", argv[2], result.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    if (std::strcmp(argv[1], "info") == 0 && argc == 3) return Info(argv[2]);
    if (std::strcmp(argv[1], "export") == 0) return Export(argc, argv);
    return Usage();
}
