// Replays a recording through the real protocol stack and decoders, and
// writes the frame buffer after each update as a PNG.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "imageio/Png.h"

namespace rec {

struct ExportOptions {
    std::string dir;
    int every = 1;      // write every Nth frame
    bool lastOnly = false;
    std::function<void(size_t done)> progress;  // after each record
    // When set, each chosen frame goes here instead of to a PNG file in `dir`;
    // false (with the reason) ends the export.
    std::function<bool(const imageio::RgbImage& frame, size_t index, std::string& error)> sink;
};

struct ExportResult {
    size_t frames = 0;       // updates replayed
    size_t written = 0;      // PNG files written
    bool complete = false;   // the file ended after a complete record
    int errorCode = 0;       // the playback failure that ended it (-4 for a clean end)
    std::string error;
};

ExportResult ExportRecording(FILE* f, const ExportOptions& options);

}  // namespace rec
