// movani-sim: a simulated controller for demos and tests of the viewer.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "movani_version.h"
#include "sim/CommandLine.h"
#include "sim/ConsoleSource.h"
#include "sim/PictureFile.h"
#include "sim/SimServer.h"
#include "sim/StillSource.h"
#include "sim/SyntheticPicture.h"

namespace {

// Lets a unique_ptr own a C stream. A unique_ptr skips its deleter while it holds null, so a run
// without a log file closes nothing, and stderr, handed on below as a bare pointer, stays open.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::SimOptions options;
    std::string error;
    // getenv gives null when the variable is not set, and the parser gets that null as it is.
    // Whatever is refused before the server listens ends with status 2; a failed listen ends with
    // 1.
    if (!sim::ParseCommandLine(args, std::getenv("MOVANI_SIM_PASSWORD"), options, error)) {
        std::fprintf(stderr, "movani-sim: %s\n%s", error.c_str(), sim::Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", sim::Usage().c_str());
        return 0;
    }
    if (options.version) {
        std::printf("movani-sim %s\n", MOVANI_VERSION);
        return 0;
    }
    if (options.list) {
        for (const auto& [name, built] : sim::EncoderNames()) std::printf("%s%s\n", name.c_str(), built ? "" : " (not in this build)");
        return 0;
    }
    std::unique_ptr<sim::VideoEncoder> encoder = sim::MakeEncoder(options.encoding, options.form, error);
    if (!encoder) {
        std::fprintf(stderr, "movani-sim: %s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<sim::FrameSource> source;
    // Set for both kinds of still picture; the console branch below puts it back to 0.
    options.config.stillRepeatMs = sim::kStillRepeatMs;
    if (!options.image.empty()) {
        sim::Picture picture;
        if (!sim::LoadPicture(options.image, picture, error)) {
            std::fprintf(stderr, "movani-sim: %s\n", error.c_str());
            return 2;
        }
        source = std::make_unique<sim::StillSource>(std::move(picture));
    } else if (!options.synthetic.empty()) {
        sim::Picture picture;
        if (!sim::MakeSyntheticPicture(options.synthetic, options.width, options.height, picture, error)) {
            std::fprintf(stderr, "movani-sim: %s\n", error.c_str());
            return 2;
        }
        source = std::make_unique<sim::StillSource>(std::move(picture));
    } else {
        options.config.stillRepeatMs = 0;
        source = std::make_unique<sim::ConsoleSource>(options.width, options.height);
    }
    // Needs both the source and the encoder, and has to come before the encoder is moved into the
    // server. Each side is compared by itself, and a picture exactly as large as the limit passes.
    if (source->width() > encoder->maxWidth() || source->height() > encoder->maxHeight()) {
        std::fprintf(stderr, "movani-sim: %dx%d is larger than %s can address (%dx%d)\n", source->width(),
                     source->height(), encoder->name().c_str(), encoder->maxWidth(), encoder->maxHeight());
        return 2;
    }
    // Declared before log and server, so it is destroyed after them and the stream stays open as
    // long as they exist. Mode "a" keeps the lines of earlier runs.
    std::unique_ptr<std::FILE, FileCloser> logFile;
    if (!options.logFile.empty()) {
        logFile.reset(std::fopen(options.logFile.c_str(), "a"));
        if (!logFile) {
            std::fprintf(stderr, "movani-sim: cannot open the log %s\n", options.logFile.c_str());
            return 2;
        }
    }
    sim::SimLog log(logFile ? logFile.get() : stderr);
    // From here on encoder is null, which is why the log line below takes the name from
    // options.encoding.
    sim::SimServer server(options.config, *source, std::move(encoder), log);
    if (!server.listen(options.port, error)) {
        std::fprintf(stderr, "movani-sim: %s\n", error.c_str());
        return 1;
    }
    // The callback flushes each line, because a stdout that leads to a pipe is buffered and a
    // waiting reader would not see the mark in time.
    if (options.markFrames > 0)
        server.setFrameMark(options.markFrames, [](long n) {
            std::printf("FRAMES %ld\n", n);
            std::fflush(stdout);
        });
    // Printed after listen has succeeded, so a program that reads this line can connect at once.
    // It must be flushed before run, which would otherwise hold it back in the buffer.
    std::printf("PORT %d\n", server.port());
    std::fflush(stdout);
    log.line("listening on 127.0.0.1:" + std::to_string(server.port()) + ", " + options.encoding + " " +
             (options.form.empty() ? "(default form)" : options.form) + ", " + std::to_string(source->width()) + "x" +
             std::to_string(source->height()));
    server.run();
    const sim::SimStats st = server.stats();
    log.line("stopped: " + std::to_string(st.clientsServed) + " clients, " + std::to_string(st.updates) + " updates");
    return 0;
}
