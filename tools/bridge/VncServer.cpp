/*
 * Serves one shared frame buffer, pixels_, to VNC clients through LibVNCServer and carries their
 * keys and pointer back to the ConsoleInput given to Start. The feeding thread copies rectangles
 * of a decoded frame in and marks them modified; the library's client threads encode and send
 * them. The library calls plain functions, which find the server through screenData and the
 * client's state through clientData. A composed cursor is pasted straight into the buffer, and
 * pasted_ remembers where, so the frame's pixels can be put back. Without a screen the frame calls
 * do nothing, so Start comes first.
 */
#include "bridge/VncServer.h"

#include "bridge/WebServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rfb/rfb.h>
// The region header has no C++ guard of its own.
extern "C" {
#include <rfb/rfbregion.h>
}
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace bridge {

namespace {

// LibVNCServer's log lines, marked as ours, on standard error. They name
// clients and files, never a password.
void Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "movani-bridge: vnc: %s", line);
    const size_t n = std::strlen(line);
    // A line cut at 511 characters has lost its newline, so one is added; the test for zero keeps
    // the index from going below the array.
    if (n == 0 || line[n - 1] != '\n') std::fputc('\n', stderr);
}

// Each client's state, in its clientData.
struct Client {
    // Made by NewClient and deleted by ClientGone; the ConsoleInput is the one given to Start,
    // shared by the clients.
    explicit Client(ConsoleInput& out) : input(out) {}
    ClientInput input;
};

// A pointer arrow for clients: the controller's own cursor is not in the
// picture for most formats (RFB rich-cursor pseudo-encoding).
const char kArrow[] =
    "X           "
    "XX          "
    "X.X         "
    "X..X        "
    "X...X       "
    "X....X      "
    "X.....X     "
    "X......X    "
    "X.......X   "
    "X........X  "
    "X.....XXXXX "
    "X..X..X     "
    "X.X X..X    "
    "XX  X..X    "
    "X    X..X   "
    "     X..X   "
    "      XX    ";
// Must stay 12 columns by 17 rows like kArrow, the size Start passes to rfbMakeXCursor; a space
// here lets the picture show through.
const char kArrowMask[] =
    "X           "
    "XX          "
    "XXX         "
    "XXXX        "
    "XXXXX       "
    "XXXXXX      "
    "XXXXXXX     "
    "XXXXXXXX    "
    "XXXXXXXXX   "
    "XXXXXXXXXX  "
    "XXXXXXXXXXX "
    "XXXXXXX     "
    "XXX XXXX    "
    "XX  XXXX    "
    "X    XXXX   "
    "     XXXX   "
    "      XX    ";

enum rfbNewClientAction NewClient(rfbClientPtr cl);
void KeyEvent(rfbBool down, rfbKeySym keysym, rfbClientPtr cl);
void PointerEvent(int mask, int x, int y, rfbClientPtr cl);

}  // namespace

VncServer::VncServer() = default;

VncServer::~VncServer() { Stop(); }

bool VncServer::Start(const VncConfig& config, ConsoleInput& input, std::string& error) {
    // These are globals of the library, set before its first call so that messages from the set-up
    // go through Log too.
    rfbLog = Log;
    rfbErr = Log;
    input_ = &input;
    viewOnly_ = config.viewOnly;
    // A size of zero or less falls back to 640 x 480, so there is a buffer to serve before a frame
    // arrives.
    const int w = config.width > 0 ? config.width : 640;
    const int h = config.height > 0 ? config.height : 480;

    int rfbPort = 0;
    // Bound before the screen is made: a failure here leaves screen_ null, and Stop then has
    // nothing to undo.
    const int rfbFd = BindListener(config.listen, rfbPort, error);
    if (rfbFd < 0) return false;
    int argc = 0;
    screen_ = rfbGetScreen(&argc, nullptr, w, h, 8, 3, 4);
    if (screen_ == nullptr) {
        error = "the VNC server could not be set up";
        close(rfbFd);
        return false;
    }
    pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    width_ = w;
    height_ = h;
    screen_->frameBuffer = reinterpret_cast<char*>(pixels_.data());
    screen_->screenData = this;
    SetName(config.name);
    screen_->alwaysShared = TRUE;
    screen_->newClientHook = NewClient;
    screen_->kbdAddEvent = KeyEvent;
    screen_->ptrAddEvent = PointerEvent;
    // Nothing of LibVNCServer's own binds: no port, no interface of its
    // choosing. The sockets bound above are handed to it below.
    screen_->autoPort = FALSE;
    screen_->port = 0;
    screen_->ipv6port = 0;
    screen_->httpPort = 0;
    screen_->http6Port = 0;
    screen_->httpDir = nullptr;
    screen_->listenInterface = htonl(INADDR_LOOPBACK);
    if (!config.password.empty()) {
        password_ = std::make_unique<char[]>(config.password.size() + 1);
        std::memcpy(password_.get(), config.password.c_str(), config.password.size() + 1);
        passwords_[0] = password_.get();
        screen_->authPasswdData = passwords_;
        screen_->passwordCheck = rfbCheckPasswordByList;
        // The list's entries from this index on are view-only; the one password has index 0, so it
        // gives full control.
        screen_->authPasswdFirstViewOnly = 1;
    }
    if (!config.cert.empty()) {
        // The screen keeps bare pointers to the two paths, so the server holds copies that outlive
        // the caller's config.
        cert_ = std::make_unique<std::string>(config.cert);
        key_ = std::make_unique<std::string>(config.key);
        screen_->sslcertfile = cert_->data();
        screen_->sslkeyfile = key_->data();
    }
    rfbCursorPtr arrow = rfbMakeXCursor(12, 17, const_cast<char*>(kArrow), const_cast<char*>(kArrowMask));
    if (arrow != nullptr) {
        arrow->xhot = 0;
        arrow->yhot = 0;
        rfbSetCursor(screen_, arrow);
    }

    rfbInitServer(screen_);
    // The IPv4 slot takes either family: accept does not care, and
    // LibVNCServer's listener thread expects that slot to be filled.
    screen_->listenSock = rfbFd;
    screen_->port = rfbPort;
    FD_SET(rfbFd, &screen_->allFds);
    screen_->maxFd = std::max(screen_->maxFd, rfbFd);
    port_ = rfbPort;
    // Every client on threads of its own: one that stalls holds up no other.
    rfbRunEventLoop(screen_, 20000, TRUE);
    running_ = true;
    return true;
}

// May be called again, as the destructor does: screen_ is null after the first time. The shutdown
// disconnects the clients, and their ClientGone still needs the screen and this server, so the
// screen is freed after it. The password is wiped last, when the library no longer reads it.
void VncServer::Stop() {
    if (screen_ == nullptr) return;
    if (running_) rfbShutdownServer(screen_, TRUE);
    running_ = false;
    rfbScreenCleanup(screen_);
    screen_ = nullptr;
    if (password_) std::memset(password_.get(), 0, std::strlen(password_.get()));
}

void VncServer::HideCursorImage(const uint8_t* frame, size_t frameBytes, PixelLayout layout) {
    if (screen_ == nullptr || !pasted_) return;
    const Rect r = *pasted_;
    pasted_.reset();
    copyAndMark(frame, frameBytes, layout, {r});
}

void VncServer::ShowCursorImage(const uint8_t* frame, size_t frameBytes, PixelLayout layout, int x, int y, int w,
                                int h, const uint8_t* pixels) {
    if (screen_ == nullptr) return;
    HideCursorImage(frame, frameBytes, layout);
    const int sw = width_.load(), sh = height_.load();
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The sums are made in 64 bits so that a large x or y cannot overflow. With x = -3 and w = 10,
    // x0 is 0 and x1 is 7, and column 0 takes the image's column 3.
    const int x1 = std::min<int64_t>(int64_t{x} + w, sw), y1 = std::min<int64_t>(int64_t{y} + h, sh);
    if (w <= 0 || h <= 0 || x0 >= x1 || y0 >= y1) return;
    for (int row = y0; row < y1; ++row) {
        for (int col = x0; col < x1; ++col) {
            const uint8_t* s = pixels + (static_cast<size_t>(row - y) * static_cast<size_t>(w) + static_cast<size_t>(col - x)) * 4;
            uint8_t* d = pixels_.data() + (static_cast<size_t>(row) * static_cast<size_t>(sw) + static_cast<size_t>(col)) * 4;
            // The colour bytes change order, from blue, green, red at 1..3 to red, green, blue at
            // 0..2. Byte 0 of the image is not looked at, so each pixel replaces the picture
            // without blending.
            d[0] = s[3];
            d[1] = s[2];
            d[2] = s[1];
            d[3] = 0;
        }
    }
    // The clipped rectangle is kept, not the one asked for, so that HideCursorImage never copies
    // outside the screen.
    pasted_ = Rect{x0, y0, x1 - x0, y1 - y0};
    rfbMarkRectAsModified(screen_, x0, y0, x1, y1);
}

void VncServer::AwaitAClient(int maxMs) {
    if (screen_ == nullptr || clients_.load() == 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        bool viewing = false;
        bool caughtUp = false;
        rfbClientIteratorPtr it = rfbGetClientIterator(screen_);
        for (rfbClientPtr cl = rfbClientIteratorNext(it); cl != nullptr; cl = rfbClientIteratorNext(it)) {
            // A client still in its handshake has asked for no picture and is not waited for; if
            // no other is there, the wait ends in this round.
            if (cl->state != rfbClientRec::RFB_NORMAL || cl->sock == RFB_INVALID_SOCKET) continue;
            viewing = true;
            pthread_mutex_lock(&cl->updateMutex);
            // An empty region means nothing marked is left for this client to send. Its own
            // threads change the region, hence the lock.
            caughtUp = caughtUp || sraRgnEmpty(cl->modifiedRegion);
            pthread_mutex_unlock(&cl->updateMutex);
        }
        // Released before the sleep, because the iterator holds a reference on a client, which
        // would delay the clean-up of one that leaves.
        rfbReleaseClientIterator(it);
        if (!viewing || caughtUp || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void VncServer::SetName(const std::string& name) {
    std::lock_guard<std::mutex> lock(namesMu_);
    // Each name is a heap object of its own: when the vector grows, the strings stay where they
    // are and the pointer the library holds remains good.
    names_.push_back(std::make_unique<std::string>(name));
    if (screen_ != nullptr) screen_->desktopName = names_.back()->c_str();
}

void VncServer::Resize(int width, int height) {
    if (screen_ == nullptr || width <= 0 || height <= 0) return;
    if (width == width_.load() && height == height_.load()) return;
    std::vector<uint8_t> fresh(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // Held until the next resize: rfbNewFramebuffer waits for the clients'
    // sends, and the one after this one frees it.
    retired_ = std::move(pixels_);
    pixels_ = std::move(fresh);
    // The rectangle belonged to the old buffer and may lie outside the new size.
    pasted_.reset();
    width_ = width;
    height_ = height;
    rfbNewFramebuffer(screen_, reinterpret_cast<char*>(pixels_.data()), width, height, 8, 3, 4);
}

void VncServer::copyAndMark(const uint8_t* frame, size_t frameBytes, PixelLayout layout,
                            const std::vector<Rect>& rects) {
    const int w = width_.load();
    for (const Rect& r : rects) {
        CopyRect(frame, frameBytes, layout, w, r, pixels_.data());
        // Marked after the copy, so that a client thread woken by it finds the new pixels. The far
        // corner is exclusive: x 8 with width 16 gives 24.
        rfbMarkRectAsModified(screen_, r.x, r.y, r.x + r.w, r.y + r.h);
    }
}

void VncServer::Publish(const uint8_t* frame, size_t frameBytes, PixelLayout layout,
                        const std::vector<ClipBlock>& blocks) {
    if (screen_ == nullptr) return;
    // The frame may have drawn over a pasted cursor: it is pasted again after.
    pasted_.reset();
    // The rectangles are cut to the current width_ and height_, not to a size from the frame, so
    // Resize has to come before a frame of another size.
    copyAndMark(frame, frameBytes, layout, ChangedRects(blocks, width_.load(), height_.load()));
}

void VncServer::PublishAll(const uint8_t* frame, size_t frameBytes, PixelLayout layout) {
    if (screen_ == nullptr) return;
    pasted_.reset();
    copyAndMark(frame, frameBytes, layout, {Rect{0, 0, width_.load(), height_.load()}});
}

namespace {

void ClientGone(rfbClientPtr cl) {
    auto* self = static_cast<VncServer*>(cl->screen->screenData);
    auto* client = static_cast<Client*>(cl->clientData);
    // Cleared before the delete, since KeyEvent and PointerEvent take null as a client that is
    // gone.
    cl->clientData = nullptr;
    if (client == nullptr) return;
    if (!self->viewOnly()) client->input.ReleaseAll();
    delete client;
    self->clientLeft();
}

enum rfbNewClientAction NewClient(rfbClientPtr cl) {
    auto* self = static_cast<VncServer*>(cl->screen->screenData);
    cl->clientData = new Client(self->input());
    cl->clientGoneHook = ClientGone;
    // The library then drops this client's input itself; the hooks test viewOnly() as well.
    if (self->viewOnly()) cl->viewOnly = TRUE;
    self->clientCame();
    return RFB_CLIENT_ACCEPT;
}

void KeyEvent(rfbBool down, rfbKeySym keysym, rfbClientPtr cl) {
    auto* self = static_cast<VncServer*>(cl->screen->screenData);
    auto* client = static_cast<Client*>(cl->clientData);
    if (client == nullptr || self->viewOnly()) return;
    client->input.KeyEvent(down != 0, keysym);
}

void PointerEvent(int mask, int x, int y, rfbClientPtr cl) {
    auto* self = static_cast<VncServer*>(cl->screen->screenData);
    auto* client = static_cast<Client*>(cl->clientData);
    if (client != nullptr && !self->viewOnly()) client->input.PointerEvent(mask, x, y, self->width(), self->height());
    // Runs for view-only clients too: the library's default handler keeps its cursor position,
    // from which the other clients learn that the pointer moved.
    rfbDefaultPtrAddEvent(mask, x, y, cl);
}

}  // namespace

}  // namespace bridge
