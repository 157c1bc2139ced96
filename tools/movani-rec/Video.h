// Frames of a recording into a video file through the ffmpeg program, fed
// raw RGB frames on its standard input: people watch an audit trail rather
// than page through pictures. ffmpeg is optional; without it the export says
// what to install.
#pragma once
#include <cstdio>
#include <string>

#include "imageio/Png.h"

namespace rec {

// The ffmpeg program on PATH, or empty.
std::string FindFfmpeg();

class VideoWriter {
public:
    // Every frame is drawn on a canvas of `width` x `height` (the recording's
    // largest frame), rounded up to even sides as the video codec wants.
    VideoWriter(std::string ffmpeg, std::string out, int width, int height, int fps);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    bool start(std::string& error);
    bool write(const imageio::RgbImage& frame, std::string& error);
    // Waits for ffmpeg; false with its reason when it failed.
    bool finish(std::string& error);
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::string ffmpeg_, out_;
    int width_, height_, fps_;
    int pid_ = -1;
    std::FILE* pipe_ = nullptr;
    std::string log_;
};

}  // namespace rec
