/*
 * Keeps one login session with the controller running and passes its picture and cursor to the VNC
 * server. Run loops over connect and step: connect logs in and hands the session its buffers, and
 * each step lets the session decode into them, then publishes what changed. The session reports
 * sizes, changed blocks and errors through Host, which step and publish read afterwards on the
 * same thread. Any error ends the stepping; Run then closes the session, waits for the back-off
 * and connects again, until Interrupt sets the stop flag.
 */
#include "bridge/SessionLink.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace bridge {

namespace {

constexpr int kLost = -1;
constexpr int kTimeout = -2;
constexpr int kOtherSession = -3;
// The longest the frame loop waits for a client to take the last frame: a
// client that stalls slows the controller's pace to this at worst.
constexpr int kMaxPaceWaitMs = 100;

int32_t BigEndian32(const uint8_t* p) {
    // Each byte is widened before the shift, so a top byte of 0x80 or more does not overflow a
    // signed int. Bytes 00 00 04 00 give 1024.
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
}

// Text from the controller, fit for one line of ours.
std::string Printable(const char* text, size_t max) {
    // `max` bounds the read because a field that is full may have no NUL. Control and non-ASCII
    // bytes become '?', so the text cannot break the line it is put in.
    std::string out;
    for (size_t i = 0; i < max && text[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Describe(int code) {
    switch (code) {
        case kLost: return "connection closed or failed";
        case kTimeout: return "no answer from the controller";
        case kOtherSession: return "the controller serves another session";
        default: return "error " + std::to_string(code);
    }
}

}  // namespace

// What the session reports, gathered for the frame loop (on its thread).
class SessionLink::Host final : public SessionHost {
public:
    void changeResolution(int w, int h) override {
        width = w;
        height = h;
    }
    void addClipBounds(int x, int y, int w, int h) override { blocks.push_back({x, y, w, h}); }
    // Only noted here: step looks at it once the session call has returned, and Run closes the
    // session from there.
    void errorHandler(int code) override { error = code; }

    int width = 0;
    int height = 0;
    int error = 0;
    std::vector<ClipBlock> blocks;
};

SessionLink::SessionLink(LinkConfig config, VncServer& server, Status status)
    : config_(std::move(config)),
      server_(server),
      status_(std::move(status)),
      host_(std::make_shared<Host>()),
      // calloc: the pages a smaller screen never touches are never mapped.
      frame_(static_cast<uint8_t*>(std::calloc(kFrameBytes, 1)), std::free),
      cursor_(kCursorBytes, 0) {
    // Room for a frame's blocks up front; clear() keeps the capacity, so the frame loop rarely has
    // to allocate.
    host_->blocks.reserve(32768);
}

SessionLink::~SessionLink() {
    // The session was given pointers into frame_ and cursor_, so it is closed before those members
    // are destroyed.
    session_.Destory();
    std::memset(config_.password.data(), 0, config_.password.size());
}

void SessionLink::Interrupt() {
    // Set before the session is closed, so that a connect or step that fails because of it finds
    // the flag and Run ends instead of reconnecting.
    stop_ = true;
    session_.Destory();
}

void SessionLink::Key(int usage, bool down) { session_.KeyboardAction(0, usage, 0, down ? 1 : 0); }

void SessionLink::Pointer(int x, int y, int buttons, int wheel) { session_.MouseAction(x, y, buttons, wheel); }

// The order is fixed: connect, log in, start the session, then ask for a picture. Each failure
// closes the session, so the next attempt starts afresh. Refused is kept for a rejected login
// because Run treats it differently.
SessionLink::Attempt SessionLink::connect(std::string& why) {
    const std::string where = config_.controller.text();
    RMConnInfo_t info{};
    // One byte less than the field is copied; with the zeroed struct that leaves a closing NUL.
    std::memcpy(info.ip, config_.controller.host.data(), std::min(config_.controller.host.size(), sizeof info.ip - 1));
    info.port = config_.controller.port;
    if (!session_.KeepActive(info)) {
        why = "cannot connect to the controller at " + where;
        session_.Destory();
        return Attempt::Unreachable;
    }
    Userinfo_t user{};
    // Unlike the address, name and password may fill their fields completely, with no NUL.
    std::memcpy(user.userName, config_.user.data(), std::min(config_.user.size(), sizeof user.userName));
    std::memcpy(user.passwd, config_.password.data(), std::min(config_.password.size(), sizeof user.passwd));
    const bool ok = session_.CheckValidUser(user);
    // Wiped before the result is looked at, so both outcomes leave no password in this struct.
    std::memset(user.passwd, 0, sizeof user.passwd);
    if (!ok) {
        const std::string reason = Printable(user.reason, sizeof user.reason);
        why = "the controller at " + where + " refused the login of " + config_.user +
              (reason.empty() ? "" : ": " + reason);
        session_.Destory();
        return Attempt::Refused;
    }
    if (!session_.Init(host_, frame_.get(), kFrameBytes, cursor_.data(), cursor_.size())) {
        why = "the session with " + where + " could not start";
        session_.Destory();
        return Attempt::Unreachable;
    }
    // Once started, the capture is not started again after a reconnect. A failure is reported and
    // the console goes on without it; the next connection tries again.
    if (!config_.record.empty() && !recording_) {
        recording_ = session_.StartCapture(config_.record.c_str());
        if (!recording_) status_("cannot record to " + config_.record);
    }
    host_->error = 0;
    host_->blocks.clear();
    // The clients may still show the previous session's picture, so the first frame goes out
    // whole.
    fullNext_ = true;
    session_.Refresh();
    session_.UpdateImage();
    return Attempt::Connected;
}

// Handles one round of the session and returns 0 to go on or the error code that ends the
// connection. Waiting for a client first ties the controller's pace to the clients'.
int SessionLink::step() {
    Host& h = *host_;
    server_.AwaitAClient(kMaxPaceWaitMs);
    // Used as a frame counter: a value that differs after decoding means there is a new picture to
    // publish.
    const int before = session_.GetFPS();
    // Without this, a cursor from an earlier step would still look present, since a width and
    // height of at least 1 are the test for it.
    std::memset(cursor_.data(), 0, kCursorHeader);
    h.error = 0;
    const int rc = session_.RunImage();
    if (h.error != 0) return h.error;
    const bool cursorShown = BigEndian32(cursor_.data() + 12) >= 1 && BigEndian32(cursor_.data() + 16) >= 1;
    if (cursorShown && (rc == 0 || rc == session::kUpdateNotDecoded)) {
        // RunImage stopped early for the cursor: the frame work is still to do.
        session_.GetDecodeImage(rc);
        if (h.error != 0) return h.error;
    }
    if (session_.GetFPS() != before) publish();
    else h.blocks.clear();
    // In quick-cursor mode the ASPEED decoders compose the controller's
    // cursor over the picture into the cursor buffer; elsewhere the header
    // has only its place, and clients draw the bridge's arrow.
    const int encoding = session_.GetPlatVer();
    const int32_t mode = BigEndian32(cursor_.data());
    const int32_t w = BigEndian32(cursor_.data() + 12), hgt = BigEndian32(cursor_.data() + 16);
    // Four bytes per pixel plus the header must fit the buffer: 64 x 64 needs 16384 bytes and the
    // header. The product is taken in 64 bits because the sizes come from the controller and could
    // overflow 32.
    const bool composed = cursorShown && mode != 0 && (encoding == kEncodingAst2100 || encoding == kEncodingAspeedJpeg) &&
                          int64_t{w} * hgt * 4 + int64_t{kCursorHeader} <= static_cast<int64_t>(cursor_.size());
    if (composed) {
        server_.ShowCursorImage(frame_.get(), kFrameBytes, layout_, BigEndian32(cursor_.data() + 4),
                                BigEndian32(cursor_.data() + 8), w, hgt, cursor_.data() + kCursorHeader);
    } else {
        server_.HideCursorImage(frame_.get(), kFrameBytes, layout_);
    }
    return 0;
}

void SessionLink::publish() {
    Host& h = *host_;
    // A size the frame buffer cannot hold (a damaged or hostile header) is
    // not served: the clients keep the last picture.
    if (h.width > kMaxWidth || h.height > kMaxHeight) {
        // Said once, not for each frame; a size that fits makes the message possible again.
        if (!tooLargeSaid_) {
            status_("the controller's screen of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                    " is larger than the bridge serves (" + std::to_string(kMaxWidth) + " x " +
                    std::to_string(kMaxHeight) + "); its frames are not shown");
        }
        tooLargeSaid_ = true;
        h.blocks.clear();
        return;
    }
    tooLargeSaid_ = false;
    // Changed blocks describe only part of the picture, so a new size also calls for a full
    // publish.
    if (h.width > 0 && h.height > 0 && (h.width != server_.width() || h.height != server_.height())) {
        server_.Resize(h.width, h.height);
        fullNext_ = true;
    }
    // Taken anew for each frame, before step uses the same layout for the cursor.
    layout_ = PixelLayout::Of(session_.GetPlatVer(), session_.GetScreenMode());
    if (fullNext_) {
        server_.PublishAll(frame_.get(), kFrameBytes, layout_);
        fullNext_ = false;
    } else {
        server_.Publish(frame_.get(), kFrameBytes, layout_, h.blocks);
    }
    h.blocks.clear();
}

// Sleeps in slices of 20 ms so that Interrupt is noticed soon; false means the bridge is stopping.
bool SessionLink::wait(int64_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !stop_;
}

// Returns 0 when stopped, or 1 with `reason` set when it gives up.
int SessionLink::Run(std::string& reason) {
    const std::string where = config_.controller.text();
    const std::string name = "movani-bridge " + where;
    bool everConnected = false;
    int attempt = 0;
    server_.SetName(name + " (connecting)");
    while (!stop_) {
        std::string why;
        const Attempt a = connect(why);
        if (stop_) break;
        if (a == Attempt::Connected) {
            // A successful login starts the back-off over, so the next loss waits the first delay
            // again.
            attempt = 0;
            everConnected = true;
            server_.SetName(name);
            status_("connected to " + where + " as " + config_.user);
            int code = 0;
            while (!stop_ && (code = step()) == 0) {
            }
            session_.Destory();
            if (stop_) break;
            why = "connection to " + where + " lost (" + Describe(code) + ")";
            server_.SetName(name + " (connection lost, reconnecting)");
        } else {
            // With nobody waiting for the console, a bridge that cannot log
            // in says why and ends rather than retry unseen.
            const bool alone = server_.clients() == 0;
            // With no clients, a refused login ends the bridge even after earlier success, while
            // an unreachable controller ends it only if no connection was ever made. With a client
            // present, both are retried.
            if (alone && (a == Attempt::Refused || !everConnected)) {
                reason = why;
                return 1;
            }
            server_.SetName(name + (a == Attempt::Refused ? " (login refused, retrying)" : " (reconnecting)"));
        }
        ++attempt;
        const int64_t delay = config_.backoff.delay(attempt);
        // The text is cut to four characters: 1500 ms shows as 1.50, 30000 ms as 30.0.
        status_(why + "; reconnecting in " + std::to_string(delay / 1000.0).substr(0, 4) + " s (attempt " +
                std::to_string(attempt) + ")");
        if (!wait(delay)) break;
    }
    return 0;
}

}  // namespace bridge
