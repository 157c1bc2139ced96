// What a VNC client or a browser sends that the bridge reads itself rather
// than LibVNCServer: key and pointer events (through the per-client press
// tracking), the HTTP request of noVNC's files and the file it names, and
// the addresses of the command line. The first byte picks which.
//
//   0: HTTP: the rest is what the browser sent
//   1: events, 6 bytes each: kind (bit 0: key or pointer), down/mask, then
//      keysym (u32) or x, y (u16 each); screen 640 x 480
//   2: an address as --listen or --controller takes it
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "bridge/HttpRequest.h"
#include "bridge/Input.h"
#include "bridge/Options.h"

namespace {

// Checks what reaches the controller: every release follows a press of the
// same key, coordinates lie on the screen, the wheel moves one step at most.
class Checked final : public bridge::ConsoleInput {
public:
    void Key(int usage, bool down) override {
        if (usage <= 0 || usage > 0xFF) std::abort();
        if (down) {
            down_.insert(usage);
        } else if (down_.erase(usage) == 0) {
            std::abort();
        }
    }
    void Pointer(int x, int y, int buttons, int wheel) override {
        if (x < 0 || x >= 640 || y < 0 || y >= 480 || wheel < -1 || wheel > 1 || (buttons & 0x18) != 0) std::abort();
    }
    size_t held() const { return down_.size(); }

private:
    std::set<int> down_;
};

void Http(const uint8_t* data, size_t size) {
    const std::string head(reinterpret_cast<const char*>(data), size);
    bridge::HttpRequest r;
    if (bridge::ParseHttpRequest(head, r) != bridge::HttpParse::Ok) return;
    if (r.path.empty() || r.path.front() != '/') std::abort();
    const std::string file = bridge::FileOfPath("/srv/novnc", r.path);
    if (file.empty()) return;
    // A file outside the folder, or through a parent or hidden name, is never named.
    if (file.rfind("/srv/novnc/", 0) != 0 || file.find("/.") != std::string::npos || file.find('\\') != std::string::npos ||
        file.find('\0') != std::string::npos) {
        std::abort();
    }
    (void)bridge::ContentTypeOf(file);
}

void Events(const uint8_t* data, size_t size) {
    Checked out;
    {
        bridge::ClientInput in(out);
        for (size_t i = 0; i + 6 <= size; i += 6) {
            const uint8_t* e = data + i;
            if ((e[0] & 1) == 0) {
                const uint32_t keysym = uint32_t{e[2]} << 24 | uint32_t{e[3]} << 16 | uint32_t{e[4]} << 8 | e[5];
                in.KeyEvent(e[1] != 0, keysym);
            } else {
                const int x = static_cast<int16_t>(e[2] << 8 | e[3]);
                const int y = static_cast<int16_t>(e[4] << 8 | e[5]);
                in.PointerEvent(e[1], x, y, 640, 480);
            }
        }
        in.ReleaseAll();
    }
    // A client that left holds nothing down.
    if (out.held() != 0) std::abort();
}

void Address(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    bridge::Endpoint e;
    std::string error;
    if (bridge::ParseEndpoint(text, 5900, true, true, e, error)) {
        if (e.host.empty() || e.port < 0 || e.port > 65535) std::abort();
        (void)bridge::IsLoopback(e);
    } else if (error.empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
        case 0: Http(data + 1, size - 1); break;
        case 1: Events(data + 1, size - 1); break;
        default: Address(data + 1, size - 1); break;
    }
    return 0;
}
