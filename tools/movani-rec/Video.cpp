/*
 * Finds the ffmpeg program and feeds it frames through a pipe. A VideoWriter is used in the order
 * start, write for each frame, finish: start launches the child and keeps its process id and the
 * write end of the pipe, write sends one canvas of fixed size, and finish closes the pipe and
 * collects the exit status. The child's messages go to a log file beside the video, which stays
 * only when ffmpeg fails. On Windows the search finds nothing and start refuses.
 */
#include "movani-rec/Video.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this; the child gets the same environment through it.
extern char** environ;
#endif

namespace rec {

std::string FindFfmpeg() {
#ifdef _WIN32
    return {};
#else
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets a trailing colon count as an empty entry: for "/usr/bin:" the second turn
    // starts at 9, the size, and tries "./ffmpeg".
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/ffmpeg";
        struct stat st {};
        // The file type is checked as well, since a directory can also pass the X_OK test.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
#endif
}

VideoWriter::VideoWriter(std::string ffmpeg, std::string out, int width, int height, int fps)
    : ffmpeg_(std::move(ffmpeg)), out_(std::move(out)), width_((width + 1) / 2 * 2), height_((height + 1) / 2 * 2),
      fps_(fps) {}

VideoWriter::~VideoWriter() {
    std::string ignored;
    if (pipe_ != nullptr) finish(ignored);
}

bool VideoWriter::start(std::string& error) {
#ifdef _WIN32
    error = "video export is not built for Windows";
    return false;
#else
    // The program and the file name go as separate arguments, never through a shell.
    log_ = out_ + ".ffmpeg.log";
    // Raw video carries no header, so this size must match the canvas that write sends, or ffmpeg
    // would cut the stream into frames at the wrong places.
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    const std::string rate = std::to_string(fps_);
    std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-s", size, "-r", rate, "-i", "-", "-an", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", "-r", rate, out_};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn
    // has returned.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end becomes the child's standard input. The child's copy of the write end is
    // closed, as otherwise ffmpeg would hold its own input open and never see it end.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, ffmpeg_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // posix_spawn returns the error number itself, so the message uses `rc` and not errno.
    if (rc != 0) {
        ::close(fds[1]);
        error = "cannot start " + ffmpeg_ + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    pipe_ = ::fdopen(fds[1], "wb");
    return pipe_ != nullptr;
#endif
}

// Needs a successful start. The frame sits at the top left of a black canvas; a smaller one leaves
// black borders and a larger one is cropped. Rows are copied one at a time because the two widths
// may differ.
bool VideoWriter::write(const imageio::RgbImage& frame, std::string& error) {
    std::vector<uint8_t> canvas(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
    const int w = std::min(frame.width, width_), h = std::min(frame.height, height_);
    for (int y = 0; y < h; ++y)
        std::memcpy(&canvas[static_cast<size_t>(y) * static_cast<size_t>(width_) * 3],
                    &frame.rgb[static_cast<size_t>(y) * static_cast<size_t>(frame.width) * 3],
                    static_cast<size_t>(w) * 3);
    if (std::fwrite(canvas.data(), 1, canvas.size(), pipe_) != canvas.size()) {
        error = "ffmpeg stopped taking frames (its messages are in " + log_ + ")";
        return false;
    }
    return true;
}

bool VideoWriter::finish(std::string& error) {
#ifdef _WIN32
    (void)error;
    return false;
#else
    // Closing comes before waiting: ffmpeg finishes the video only at the end of its input, so the
    // reverse order would wait forever.
    if (pipe_ != nullptr) {
        std::fclose(pipe_);
        pipe_ = nullptr;
    }
    if (pid_ < 0) return false;
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::remove(log_.c_str());
        return true;
    }
    error = "ffmpeg failed to write " + out_ + " (its messages are in " + log_ + ")";
    return false;
#endif
}

}  // namespace rec
