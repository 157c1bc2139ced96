// A VNC client on libvncclient for the bridge's tests: connects, pumps
// server messages until a condition holds, keeps the rectangles of every
// update, reads pixels as 0xRRGGBB, and sends keys and pointer events.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _rfbClient;

struct ClientRect {
    int x, y, w, h;
};

class VncTestClient {
public:
    VncTestClient() = default;
    ~VncTestClient();
    VncTestClient(const VncTestClient&) = delete;
    VncTestClient& operator=(const VncTestClient&) = delete;

    // `encodings` as libvncclient takes them ("tight zrle raw"); JPEG off
    // unless `jpeg`. False with `error` when the handshake fails.
    bool connect(int port, const std::string& encodings, std::string& error, const std::string& password = "",
                 bool jpeg = false, const std::string& host = "127.0.0.1");
    void close();
    bool connected() const { return client_ != nullptr; }

    // Handles server messages until `done` or `seconds` pass; false on a
    // timeout or a lost connection.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 15);
    // Handles what arrives within `seconds`.
    bool pumpFor(double seconds);

    int width() const;
    int height() const;
    uint32_t pixel(int x, int y) const;
    std::string desktopName() const;

    // Every rectangle of updates since the last clear, and the updates seen.
    std::vector<ClientRect> rects;
    int updates = 0;
    bool cursorShapeSeen = false;

    void key(uint32_t keysym, bool down);
    void pointer(int x, int y, int mask);
    // Asks for the whole screen, not only what changed.
    void requestFull();

    _rfbClient* raw() { return client_; }

private:
    _rfbClient* client_ = nullptr;
    std::string password_;
    std::string encodings_;
    std::string host_;
};
