// The VNC side of the bridge over LibVNCServer: listeners bound to exactly the
// addresses given (IPv4 or IPv6, port 0 for a free one), WebSocket clients on
// the RFB port beside plain ones (TLS with a certificate), VNC authentication when a password is set, one frame buffer that
// every client shares, and each client's input through a ClientInput.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/FrameConvert.h"
#include "bridge/Input.h"
#include "bridge/Options.h"

struct _rfbScreenInfo;
struct _rfbClientRec;

namespace bridge {

struct VncConfig {
    Endpoint listen;
    // Empty: no authentication (loopback only, checked by the caller).
    std::string password;
    std::string cert;
    std::string key;
    bool viewOnly = false;
    std::string name = "movani-bridge";
    int width = 640;
    int height = 480;
};

class VncServer {
public:
    VncServer();
    ~VncServer();
    VncServer(const VncServer&) = delete;
    VncServer& operator=(const VncServer&) = delete;

    // Binds the listeners and starts serving; `input` gets the clients'
    // events until Stop. False with `error` when a listener cannot be bound.
    bool Start(const VncConfig& config, ConsoleInput& input, std::string& error);
    // Disconnects every client and closes the listeners.
    void Stop();

    int port() const { return port_; }
    int clients() const { return clients_.load(); }
    // Clients that ever completed the handshake.
    int clientsSeen() const { return clientsSeen_.load(); }
    int width() const { return width_.load(); }
    int height() const { return height_.load(); }

    // --- From the one thread that feeds frames.
    // A new frame buffer of this size (black) for every client (DesktopSize).
    void Resize(int width, int height);
    // Copies the changed blocks of the library's frame buffer into the VNC
    // frame buffer and marks exactly them modified.
    void Publish(const uint8_t* frame, size_t frameBytes, PixelLayout layout, const std::vector<ClipBlock>& blocks);
    // The whole screen from the library's frame buffer (after a reconnect).
    void PublishAll(const uint8_t* frame, size_t frameBytes, PixelLayout layout);
    // The controller's cursor as the library composed it over the picture
    // (quick-cursor mode of the ASPEED formats): `pixels` (w x h, blue, green,
    // red at bytes 1..3) pasted at (x, y), the picture under the last one
    // restored from the library's frame buffer first.
    void ShowCursorImage(const uint8_t* frame, size_t frameBytes, PixelLayout layout, int x, int y, int w, int h,
                         const uint8_t* pixels);
    // Restores the picture under the pasted cursor, if any.
    void HideCursorImage(const uint8_t* frame, size_t frameBytes, PixelLayout layout);
    // Waits, up to `maxMs`, until some client has sent all it was told of:
    // the controller is then read at the pace of the fastest client, not
    // decoded for nobody. At once when no client is connected.
    void AwaitAClient(int maxMs);
    // The desktop name that clients connecting from now on see.
    void SetName(const std::string& name);

    // For the client hooks.
    ConsoleInput& input() { return *input_; }
    bool viewOnly() const { return viewOnly_; }
    void clientCame() {
        clients_.fetch_add(1);
        clientsSeen_.fetch_add(1);
    }
    void clientLeft() { clients_.fetch_sub(1); }

private:
    void copyAndMark(const uint8_t* frame, size_t frameBytes, PixelLayout layout, const std::vector<Rect>& rects);

    _rfbScreenInfo* screen_ = nullptr;
    ConsoleInput* input_ = nullptr;
    bool viewOnly_ = false;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> retired_;
    // Where a composed cursor was pasted, clipped to the screen.
    std::optional<Rect> pasted_;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<int> clients_{0};
    std::atomic<int> clientsSeen_{0};
    int port_ = 0;
    // The password list LibVNCServer reads: {password, nullptr}.
    std::unique_ptr<char[]> password_;
    char* passwords_[2] = {nullptr, nullptr};
    // Names are kept for the server's life: a client thread may be reading one.
    std::mutex namesMu_;
    std::vector<std::unique_ptr<std::string>> names_;
    std::unique_ptr<std::string> cert_;
    std::unique_ptr<std::string> key_;
    bool running_ = false;
};

}  // namespace bridge
