// Playback of an arbitrary recording file through the socket's file source,
// the dispatcher, the screen and the decoders, in the host's frame loop; at
// the file's end it is rewound once, as the host's restart does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Session.h"
#include "common/ErrMsg.h"
#include "screen/ScreenConstants.h"

namespace {
// Host buffers as large as the targets have.
constexpr size_t kFrameLength = fuzz::kMaxFrameBytes;
constexpr size_t kCursorLength = fuzz::kMaxCursorBytes;
constexpr int kMaxRuns = 100000;
constexpr int kPasses = 2;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> content(data, data + size);
    FILE* file = fmemopen(content.data(), content.size(), "rb");
    if (file == nullptr) return 0;
    {
        // Nothing comes from the network during playback.
        fuzz::Session session(nullptr, 0, 0, kFrameLength, kCursorLength);
        session.state.screenSource = session::kFromFile;
        session.state.playbackStatus = session::kPlaying;
        // The target closes the file itself.
        session.state.sourceFile = session::SharedFile(file, [](FILE*) {});
        for (int pass = 0; pass < kPasses; ++pass) {
            try {
                session.Loop(kMaxRuns);
            } catch (const ErrMsg& e) {
                if (e.code != errmsg::kFileClosed && e.code != errmsg::kFileCorrupt &&
                    e.code != errmsg::kMultiSession)
                    std::abort();
            }
            std::clearerr(file);
            session.state.playbackStatus = session::kPlaybackRestart;
        }
    }
    std::fclose(file);
    return 0;
}
