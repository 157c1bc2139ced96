// The one part of the bridge that talks to the controller: it owns the
// session, logs in, runs the frame loop on its thread, hands every decoded
// frame's changed blocks to the VNC server, sends the clients' input, and
// after a lost connection logs in again with a growing back-off while the
// clients stay connected.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/Backoff.h"
#include "bridge/FrameConvert.h"
#include "bridge/Input.h"
#include "bridge/Options.h"
#include "bridge/VncServer.h"
#include "session/Session.h"

namespace bridge {

// The largest screen served, and room for it in any layout (rows and lines
// rounded up to 16).
inline constexpr int kMaxWidth = 4096;
inline constexpr int kMaxHeight = 2160;
inline constexpr size_t kFrameBytes = size_t{kMaxWidth} * 2176 * 4;
inline constexpr size_t kCursorHeader = 20;
inline constexpr size_t kCursorBytes = kCursorHeader + 64 * 64 * 4;

struct LinkConfig {
    Endpoint controller;
    std::string user;
    // Held for logging in again after a lost connection; wiped by the destructor.
    std::string password;
    std::string record;
    Backoff backoff;
};

class SessionLink final : public ConsoleInput {
public:
    using Status = std::function<void(const std::string&)>;

    SessionLink(LinkConfig config, VncServer& server, Status status);
    ~SessionLink() override;

    // Until Interrupt: 0 then. 1 with `reason` when the controller cannot be
    // reached or refuses the login and no client is there to wait for it.
    int Run(std::string& reason);
    // From another thread: Run returns soon (a blocked read is woken).
    void Interrupt();

    void Key(int usage, bool down) override;
    void Pointer(int x, int y, int buttons, int wheel) override;

    class Host;

private:
    enum class Attempt { Connected, Unreachable, Refused };
    Attempt connect(std::string& why);
    // One frame-loop step; the error code a callback reported, or 0.
    int step();
    void publish();
    bool wait(int64_t ms);

    LinkConfig config_;
    VncServer& server_;
    Status status_;
    session::Session session_;
    std::shared_ptr<Host> host_;
    std::unique_ptr<uint8_t, void (*)(void*)> frame_;
    std::vector<uint8_t> cursor_;
    std::atomic<bool> stop_{false};
    bool fullNext_ = true;
    bool tooLargeSaid_ = false;
    // The layout of the last frame published, for restoring under the cursor.
    PixelLayout layout_;
    bool recording_ = false;
};

}  // namespace bridge
