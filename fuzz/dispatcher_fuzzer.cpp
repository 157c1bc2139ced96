// The message dispatcher with the screen, keyboard, mouse and privilege
// behind it, reading an arbitrary controller byte stream in the host's frame
// loop. Input: frame capacity (u32), cursor capacity (u16), the largest
// piece one socket read returns (u8, 0 for no limit), then the stream.
#include <cstdint>
#include <cstdlib>

#include "DecoderInput.h"
#include "Session.h"
#include "common/ErrMsg.h"
#include "screen/ScreenConstants.h"

namespace {
constexpr size_t kPrefix = 7;
constexpr int kMaxRuns = 100000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPrefix) return 0;
    const uint32_t frameWord = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
    const size_t frameLength = frameWord % (fuzz::kMaxFrameBytes + 1);
    const size_t cursorLength = (size_t{data[4]} << 8 | data[5]) % (fuzz::kMaxCursorBytes + 1);
    const size_t chunk = data[6];
    fuzz::Session session(data + kPrefix, size - kPrefix, chunk, frameLength, cursorLength);
    try {
        session.FrameLoop().RequestUpdate(*session.desktop->screen, false);
        session.Loop(kMaxRuns);
    } catch (const ErrMsg& e) {
        // Only the stream's end and the multi-session refusal can end this run.
        if (e.code != errmsg::kNetwork && e.code != errmsg::kMultiSession) std::abort();
    }
    return 0;
}
