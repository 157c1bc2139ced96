/*
 * Drives libvncclient for the tests. connect() configures a client and runs the handshake, the
 * pump methods then hand server messages to the library, and its callbacks record rectangles,
 * updates and cursor shapes in the object. Callbacks find that object through a pointer stored in
 * the client. Nothing is received between pumps, so a test sees new pixels only after pumping.
 */
#include "VncTestClient.h"

#include <rfb/rfbclient.h>

#include <cstring>

// Under LeakSanitizer: libvncclient drops a few bytes of its own on a
// refused handshake; they are not the bridge's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libvncclient.so\n"; }

namespace {

// Only the address matters: it is the key under which the object's pointer is stored in the
// client.
int kTag;

void Quiet(const char*, ...) {}

VncTestClient* Self(rfbClient* c) { return static_cast<VncTestClient*>(rfbClientGetClientData(c, &kTag)); }

// Called once per rectangle while a message is handled, whereas Finished runs once per complete
// update.
void GotUpdate(rfbClient* c, int x, int y, int w, int h) { Self(c)->rects.push_back({x, y, w, h}); }

void Finished(rfbClient* c) { Self(c)->updates++; }

void GotCursor(rfbClient* c, int, int, int, int, int) { Self(c)->cursorShapeSeen = true; }

}  // namespace


VncTestClient::~VncTestClient() { close(); }

bool VncTestClient::connect(int port, const std::string& encodings, std::string& error, const std::string& password,
                            bool jpeg, const std::string& host) {
    // Lets one object connect again. The recorded rectangles and counts are kept; a test that
    // wants a fresh start clears them itself.
    close();
    // The log hooks are globals of the library, so this silences all clients in the process.
    rfbClientLog = Quiet;
    rfbClientErr = Quiet;
    password_ = password;
    // Kept as a member because the client holds a bare pointer into this string, which must stay
    // unchanged while the client lives.
    encodings_ = encodings;
    host_ = host;
    // Eight bits per sample, three samples, four bytes per pixel. pixel() relies on the four
    // bytes.
    rfbClient* c = rfbGetClient(8, 3, 4);
    rfbClientSetClientData(c, &kTag, this);
    std::free(c->serverHost);
    c->serverHost = strdup(host_.c_str());
    c->serverPort = port;
    c->appData.encodingsString = encodings_.c_str();
    c->appData.enableJPEG = jpeg ? TRUE : FALSE;
    c->appData.useRemoteCursor = TRUE;
    c->appData.compressLevel = 1;
    c->appData.qualityLevel = 9;
    c->GotFrameBufferUpdate = GotUpdate;
    c->FinishedFrameBufferUpdate = Finished;
    c->GotCursorShape = GotCursor;
    // The library frees the returned string, hence the copy.
    c->GetPassword = [](rfbClient* cl) -> char* { return strdup(Self(cl)->password_.c_str()); };
    c->connectTimeout = 10;
    c->readTimeout = 20;
    // rfbInitClient frees the client when it fails.
    if (!rfbInitClient(c, nullptr, nullptr)) {
        error = "the handshake with 127.0.0.1:" + std::to_string(port) + " failed";
        return false;
    }
    // Set only after success, so client_ never points to a client the library has already freed.
    client_ = c;
    return true;
}

void VncTestClient::close() {
    if (client_ == nullptr) return;
    std::free(client_->frameBuffer);
    // Cleared so that nothing later can reach the freed memory through the client.
    client_->frameBuffer = nullptr;
    // libvncclient's cleanup leaves the last cursor shape behind.
    std::free(client_->rcSource);
    std::free(client_->rcMask);
    client_->rcSource = nullptr;
    client_->rcMask = nullptr;
    rfbClientCleanup(client_);
    client_ = nullptr;
}

bool VncTestClient::pumpUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before any waiting, so one that already holds succeeds even without
    // a connection.
    while (!done()) {
        if (client_ == nullptr || std::chrono::steady_clock::now() > until) return false;
        // Waits at most 50 ms, so the condition and the deadline are looked at again even when the
        // server is silent.
        const int n = WaitForMessage(client_, 50000);
        if (n < 0) return false;
        if (n > 0 && !HandleRFBServerMessage(client_)) return false;
    }
    return true;
}

bool VncTestClient::pumpFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The outer limit is a second longer, so the inner condition normally ends the pump and false
    // points to a lost connection.
    return pumpUntil([&] { return std::chrono::steady_clock::now() > until; }, seconds + 1);
}

int VncTestClient::width() const { return client_ != nullptr ? client_->width : 0; }
int VncTestClient::height() const { return client_ != nullptr ? client_->height : 0; }

// Needs a connected client and a position inside the screen. The shifts come from the client's
// pixel format, so the result is 0xRRGGBB whatever the byte order in memory.
uint32_t VncTestClient::pixel(int x, int y) const {
    const rfbPixelFormat& f = client_->format;
    uint32_t v;
    std::memcpy(&v, client_->frameBuffer + (static_cast<size_t>(y) * client_->width + x) * 4, 4);
    const uint32_t r = (v >> f.redShift) & f.redMax;
    const uint32_t g = (v >> f.greenShift) & f.greenMax;
    const uint32_t b = (v >> f.blueShift) & f.blueMax;
    return r << 16 | g << 8 | b;
}

std::string VncTestClient::desktopName() const {
    return client_ != nullptr && client_->desktopName != nullptr ? client_->desktopName : "";
}

// Needs a connected client, unlike width() and height(), which answer 0 without one.
void VncTestClient::key(uint32_t keysym, bool down) { SendKeyEvent(client_, keysym, down ? TRUE : FALSE); }

void VncTestClient::pointer(int x, int y, int mask) { SendPointerEvent(client_, x, y, mask); }

void VncTestClient::requestFull() { SendFramebufferUpdateRequest(client_, 0, 0, client_->width, client_->height, FALSE); }
