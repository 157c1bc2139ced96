/*
 * Plays the controller's side of an RFB connection on the loopback address, one client at a time.
 * listen opens the port and may encode a cycle of frames beforehand; run then accepts clients and
 * gives each a Session. The session logs the client in, sends the opening messages and loops: read
 * bytes, handle whole messages, move the desktop on, answer a waiting update request, then see to
 * cursor and keep-alive. Statistics are shared under a mutex, while the frame total, the clock and
 * the place in the cycle carry over from one session to the next.
 */
#include "sim/SimServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "decoder/RMDecoder.h"
#include "input/PointerCipherSettings.h"
#include "input/RFBKMCryto.h"
#include "input/input_constants.h"
#include "protocol/RFBProtocol.h"
#include "sim/CursorShape.h"
#include "testctl/Controller.h"

namespace sim {

namespace net = testctl::net;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

// Sent without its NUL, so exactly 12 bytes; the client must answer with the same ones.
constexpr char kVersion[] = "RFB 003.008\n";
constexpr size_t kVersionSize = 12;
constexpr size_t kChallengeSize = 24;
constexpr size_t kCredentialSize = 24;
constexpr size_t kPrivilegeDataSize = 256;
constexpr size_t kKickDataSize = 64;
constexpr const char* kRefusal = "Invalid user name or password";
// The viewer takes the length of a language reply from one read: a message
// sent right after a short reply could be read as its second value.
constexpr int kShortReplyQuietMs = 50;
// The frames of --frame-cycle show the desktop this far apart in time.
constexpr double kCycleStepSeconds = 1.0;


void Be16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
// Most significant byte first, whatever the host's order: 0x01020304 is appended as 01 02 03 04.
// Signed values are cast by the callers and travel as two's complement.
void Be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
uint32_t ReadBe16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
// Bytes are widened to uint32_t before the shift; as plain int, a first byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t ReadBe32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Field text up to its first NUL.
std::string FieldText(const uint8_t* p, size_t n) {
    // A field filled to its last byte has no NUL, so the length must stop at `n` as well.
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// Compares in time independent of where the texts differ.
bool SameSecret(const std::string& a, const std::string& b) {
    // A difference in length is noted up front, because missing bytes count as 0 below: otherwise
    // "ab" would equal "ab" followed by a NUL.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

// A framebuffer update of one rectangle covering the screen.
Bytes UpdateMessage(int width, int height, int32_t encoding, int32_t cursorMode, const std::vector<uint8_t>& payload) {
    Bytes m{msg::kFramebufferUpdate, 0};
    // The header takes 24 bytes: type and padding, the rectangle count, four 16-bit coordinates,
    // then encoding, cursor mode and payload size of 4 bytes each.
    m.reserve(24 + payload.size());
    Be16(m, 1);
    Be16(m, 0);
    Be16(m, 0);
    Be16(m, static_cast<uint32_t>(width));
    Be16(m, static_cast<uint32_t>(height));
    Be32(m, static_cast<uint32_t>(encoding));
    Be32(m, static_cast<uint32_t>(cursorMode));
    Be32(m, static_cast<uint32_t>(payload.size()));
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

// `p` turned sideways by `shift` columns, what leaves on the right coming in on the left.
Picture Rolled(const Picture& p, int shift) {
    // Column x goes to (x + shift) % width: at width 100 and shift 30, column 80 lands in column
    // 10.
    if (shift <= 0 || p.width <= 0) return p;
    Picture out(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) out.set((x + shift) % p.width, y, p.at(x, y));
    return out;
}

// For client text that goes to the log: bytes outside printable ASCII, line breaks included,
// become '?', so that a name cannot begin a log line of its own.
std::string Printable(const std::string& s) {
    std::string out;
    for (char ch : s) out.push_back(ch >= 0x20 && ch < 0x7F ? ch : '?');
    return out;
}

}  // namespace

// One client from handshake to hang-up. It borrows the server's configuration, source and encoder
// through s_, and the socket too: run closes that after finish. Cursor, language and request state
// starts afresh with each client.
class SimServer::Session {
public:
    Session(SimServer& server, net::Socket fd) : s_(server), fd_(fd) {}

    // True when the client logged in.
    bool run() {
        if (!login()) return false;
        afterLogin();
        loop();
        return true;
    }

private:
    // --- socket ---
    bool sendAll(const Bytes& b) {
        size_t sent = 0;
        // The socket may take only part of the buffer, so sending goes on from `sent`, also after
        // a signal. A failed or timed-out send sets closed_, which ends loop and finish; callers
        // can therefore ignore the result.
        while (sent < b.size()) {
            const long n = net::Send(fd_, b.data() + sent, b.size() - sent);
            if (n < 0 && net::Interrupted()) continue;
            if (n <= 0) {
                closed_ = true;
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Waits up to `ms` for bytes and appends them to in_; false when the client went.
    bool pump(int ms) {
        pollfd pfd{fd_, POLLIN, 0};
        const int rc = net::Poll(&pfd, 1, ms);
        // A timeout is no failure: the caller goes on with its timed work and asks again.
        if (rc <= 0) return true;
        uint8_t buf[65536];
        const long n = net::Recv(fd_, buf, sizeof buf);
        if (n < 0 && net::Interrupted()) return true;
        // 0 bytes from a readable socket mean that the client has closed its side.
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        in_.insert(in_.end(), buf, buf + n);
        return true;
    }

    // Takes `n` bytes from the front of in_ and leaves any surplus for the next step. It waits in
    // ticks so that a stop request is noticed early; each call has a deadline of its own.
    bool recvExact(size_t n, Bytes& out) {
        const auto deadline = Clock::now() + std::chrono::seconds(s_.config_.handshakeSeconds);
        while (in_.size() < n) {
            if (s_.stopping_ || Clock::now() > deadline) return false;
            if (!pump(s_.config_.tickMs)) return false;
        }
        out.assign(in_.begin(), in_.begin() + static_cast<long>(n));
        in_.erase(in_.begin(), in_.begin() + static_cast<long>(n));
        return true;
    }

    void log(const std::string& text) { s_.log_.line(text); }
    // Runs `f` on the server's statistics under their lock. `f` must not call stat again, as the
    // mutex is not recursive.
    template <typename F>
    void stat(F f) {
        std::lock_guard<std::mutex> g(s_.statsMu_);
        f(s_.stats_);
    }

    // --- login ---
    bool login() {
        // The order of the steps is the protocol: version, security types, challenge, credentials,
        // result, shared flag, server init. Each send is followed by a wait for the client's
        // answer, and a failed step ends the session.
        const SimConfig& c = s_.config_;
        Bytes b;
        if (!sendAll(Bytes(kVersion, kVersion + kVersionSize)) || !recvExact(kVersionSize, b)) return false;
        if (std::memcmp(b.data(), kVersion, kVersionSize) != 0) {
            log("client answered another protocol version; closing");
            return false;
        }
        // A count byte and then the types; the default configuration sends 01 01.
        Bytes types(1 + c.securityTypes.size());
        types[0] = static_cast<uint8_t>(c.securityTypes.size());
        std::copy(c.securityTypes.begin(), c.securityTypes.end(), types.begin() + 1);
        if (!sendAll(types) || !recvExact(1, b)) return false;
        log("security type chosen: " + std::to_string(b[0]));
        Bytes challenge(kChallengeSize);
        // The cast keeps the low byte: i = 7 gives 270, sent as 14.
        for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<uint8_t>(i * 37 + 11);
        // Name and password arrive as one block of 48 bytes, the name first.
        if (!sendAll(challenge) || !recvExact(2 * kCredentialSize, b)) return false;
        const std::string user = FieldText(b.data(), kCredentialSize);
        const std::string password = FieldText(b.data() + kCredentialSize, kCredentialSize);
        const bool good = SameSecret(user, c.user) && SameSecret(password, c.password);
        std::fill(b.begin(), b.end(), 0);
        if (!good) {
            Bytes refuse;
            // As in RFB 3.8, a result other than 0 is followed by the length and text of a reason.
            Be32(refuse, 1);
            Be32(refuse, static_cast<uint32_t>(std::strlen(kRefusal)));
            refuse.insert(refuse.end(), kRefusal, kRefusal + std::strlen(kRefusal));
            sendAll(refuse);
            log("login refused for user \"" + Printable(user) + "\": " + kRefusal);
            stat([](SimStats& st) { ++st.loginsRefused; });
            return false;
        }
        Bytes ok;
        // Result 0 accepts the login. The client then sends its one-byte shared flag and expects
        // the server init after it.
        Be32(ok, 0);
        if (!sendAll(ok) || !recvExact(1, b)) return false;
        log("login accepted for user \"" + Printable(user) + "\", shared flag " + std::to_string(b[0]));
        stat([](SimStats& st) { ++st.loginsAccepted; });
        return sendAll(serverInit());
    }

    // The standard RFB ServerInit (size, pixel format, name) with the vendor field, session number
    // and four configuration bytes added at the end. The pixel format matches Picture: 8 bits a
    // colour, with red at bit 16, green at 8 and blue at 0.
    Bytes serverInit() const {
        const SimConfig& c = s_.config_;
        Bytes m;
        Be16(m, static_cast<uint32_t>(s_.source_.width()));
        Be16(m, static_cast<uint32_t>(s_.source_.height()));
        m.insert(m.end(), {32, 24, 0, 1});  // bits per pixel, depth, big-endian, true colour
        Be16(m, 255);
        Be16(m, 255);
        Be16(m, 255);
        m.insert(m.end(), {16, 8, 0, 0, 0, 0});  // shifts, padding
        Be32(m, static_cast<uint32_t>(c.desktopName.size()));
        m.insert(m.end(), c.desktopName.begin(), c.desktopName.end());
        Be32(m, 0);  // vendor field
        Be32(m, c.sessionId);
        m.insert(m.end(), c.viewerConfig.begin(), c.viewerConfig.end());
        return m;
    }

    // --- server messages ---
    void sendPrivilege(const uint8_t* data, size_t n) {
        Bytes m{msg::kPrivilegeInfo};
        Be32(m, s_.config_.privilegeType);
        Be32(m, s_.config_.privilegeStatus);
        // The body has a fixed size: the 64 bytes of a kick request are followed by 192 zeros.
        // `data` may be null when `n` is 0, since nothing is copied then.
        Bytes body(kPrivilegeDataSize, 0);
        std::copy(data, data + std::min(n, body.size()), body.begin());
        m.insert(m.end(), body.begin(), body.end());
        if (sendAll(m)) stat([](SimStats& st) { ++st.privilegeMessages; });
        log("sent privilege information " + std::to_string(s_.config_.privilegeType) + "/" +
            std::to_string(s_.config_.privilegeStatus));
    }

    void sendKeyboardInfo() {
        const SimConfig& c = s_.config_;
        // Keyboard encryption (never used), keyboard type, then the pointer's two bytes.
        sendAll({msg::kKeyboardInfo, 0, c.keyboardType, static_cast<uint8_t>(c.encryptPointer ? 1 : 0), pointerMode_});
    }

    // Reports the mode the client set last in this session; until it sets one, that is the
    // configured mode.
    void sendPointerInfo() {
        sendAll({msg::kMouseInfo, static_cast<uint8_t>(s_.config_.encryptPointer ? 1 : 0), pointerMode_});
    }

    void sendCursor(bool withShape) {
        Bytes m{msg::kCursor};
        Be32(m, static_cast<uint32_t>(cursorX_));
        Be32(m, static_cast<uint32_t>(cursorY_));
        Be32(m, kCursorWidth);
        Be32(m, kCursorHeight);
        // The message ends after this flag unless the flag announces a shape.
        Be32(m, withShape ? 1 : 0);
        if (withShape) {
            Be32(m, kCursorType);
            // The viewer takes each pair in its own byte order: little-endian hosts.
            for (uint16_t v : CursorShape()) {
                m.push_back(static_cast<uint8_t>(v));
                m.push_back(static_cast<uint8_t>(v >> 8));
            }
            shapeSent_ = true;
        }
        // cursor() compares with these to see a move or the end of the poll interval. They may be
        // set before the send, as a failed send ends the session anyway.
        sentCursorX_ = cursorX_;
        sentCursorY_ = cursorY_;
        lastCursorSent_ = Clock::now();
        if (sendAll(m)) stat([](SimStats& st) { ++st.cursorMessages; });
    }

    void sendLanguage() {
        const SimConfig& c = s_.config_;
        Bytes m{msg::kScreenUILang};
        Be32(m, c.language[0]);
        if (c.longLanguage) Be32(m, c.language[1]);
        sendAll(m);
        // Must be set before control returns to parse, which measures the client's next message 61
        // with it.
        longLanguageSent_ = c.longLanguage;
        if (!c.longLanguage) std::this_thread::sleep_for(std::chrono::milliseconds(kShortReplyQuietMs));
        stat([](SimStats& st) { ++st.languageReplies; });
        log(std::string("sent language reply (") + (c.longLanguage ? "8" : "4") + " bytes)");
    }

    // True when the request is done with: answered, or dropped because its
    // frame cannot be made or sent (asking again gets another try).
    bool sendUpdate(bool incremental) {
        // Prepared frames replace the live desktop altogether.
        if (!s_.cycle_.empty()) return sendCycleFrame(incremental);
        // A difference needs a frame to build on. A quality change clears haveSent_ too, so the
        // next frame is then coded whole even for an incremental request.
        const bool delta = incremental && haveSent_;
        // Read before the snapshot. A change that comes between the two is then in the picture
        // already and merely causes one more look; in the other order its version could be
        // recorded without its picture ever being sent.
        const uint64_t version = s_.source_.version();
        if (delta && version == seenVersion_) return repeatStill();
        Snapshot snap = s_.source_.snapshot();
        seenVersion_ = version;
        // False leaves the request pending. This version is now recorded as seen, so the next pass
        // goes to repeatStill without copying the picture.
        if (delta && snap.damage.empty()) return false;
        EncodedFrame f;
        try {
            // The base is the last picture sent, not the last one looked at, so changes seen but
            // not yet sent are still found.
            f = s_.encoder_->encode(snap.picture, delta ? &lastSent_ : nullptr);
        } catch (const std::exception& e) {
            log(std::string("encoder failed, request dropped: ") + e.what());
            return true;
        }
        // No block to send although the source reported a change, so the request goes on waiting.
        if (f.blocks.empty()) return false;
        if (f.payload.size() > kPayloadBufferSize) {
            log("frame of " + std::to_string(f.payload.size()) +
                " bytes is larger than the viewer's payload buffer; request dropped");
            // True drops the request; if it stayed pending, the same frame would be encoded again
            // on each pass.
            return true;
        }
        const Bytes m = UpdateMessage(snap.picture.width, snap.picture.height, s_.encoder_->encoding(),
                                      s_.config_.cursorMode, f.payload);
        // Worked out before haveSent_ is set below: the first frame counts as full even when the
        // client asked for an incremental one.
        const bool full = !incremental || !haveSent_;
        // Counted before the bytes go: a viewer may look as soon as it has them.
        stat([&](SimStats& st) {
            ++st.updates;
            if (full) ++st.fullUpdates;
            st.lastBlocks = f.blocks;
            st.lastFull = f.full;
        });
        // `m` already holds the encoded frame, so the picture can be moved away. The cached repeat
        // belongs to the picture before it and has to go as well.
        lastSent_ = std::move(snap.picture);
        haveSent_ = true;
        lastUpdate_ = Clock::now();
        repeat_.clear();
        ++framesSent_;
        if (!sendAll(m)) return true;
        s_.sent();
        log("sent " + std::string(full ? "full" : "incremental") + " update: " + std::to_string(f.blocks.size()) +
            " blocks, " + std::to_string(f.payload.size()) + " bytes");
        return true;
    }

    // A still picture never changes, and a viewer waiting for its next frame
    // would wait for ever: after a pause the same picture is sent again whole.
    bool repeatStill() {
        const int ms = s_.config_.stillRepeatMs;
        // False keeps the request waiting: with a setting of 250 ms and the last update 100 ms
        // ago, it waits another 150 ms or until the picture changes. A setting of 0 turns repeats
        // off.
        if (ms <= 0 || Clock::now() - lastUpdate_ < std::chrono::milliseconds(ms)) return false;
        // Encoded once and then reused, until a new picture or a quality change empties repeat_.
        if (repeat_.empty()) {
            EncodedFrame f;
            try {
                f = s_.encoder_->encode(lastSent_, nullptr);
            } catch (const std::exception& e) {
                log(std::string("encoder failed, request dropped: ") + e.what());
                return true;
            }
            repeat_ = UpdateMessage(lastSent_.width, lastSent_.height, s_.encoder_->encoding(), s_.config_.cursorMode,
                                    f.payload);
            repeatBlocks_ = f.blocks;
        }
        stat([&](SimStats& st) {
            ++st.updates;
            st.lastBlocks = repeatBlocks_;
            st.lastFull = true;
        });
        lastUpdate_ = Clock::now();
        ++framesSent_;
        if (!sendAll(repeat_)) return true;
        s_.sent();
        log("sent the unchanged picture again");
        return true;
    }

    // Sends the next prepared message without touching source or encoder. The place in the cycle
    // belongs to the server, so a second client goes on where the first stopped; with three
    // frames, index 2 is followed by 0.
    bool sendCycleFrame(bool incremental) {
        const Bytes& m = s_.cycle_[s_.cycleNext_];
        s_.cycleNext_ = (s_.cycleNext_ + 1) % s_.cycle_.size();
        stat([&](SimStats& st) {
            ++st.updates;
            if (!incremental || !haveSent_) ++st.fullUpdates;
            st.lastBlocks = s_.cycleBlocks_;
            st.lastFull = true;
        });
        haveSent_ = true;
        ++framesSent_;
        if (sendAll(m)) s_.sent();
        return true;
    }

    // The pointer mode is copied first because sendKeyboardInfo reports it. In quick-cursor mode
    // no cursor goes out here: the first one waits for the client's request.
    void afterLogin() {
        pointerMode_ = s_.config_.pointerMode;
        if (s_.config_.privilegeAtStart) sendPrivilege(nullptr, 0);
        sendKeyboardInfo();
        if (s_.config_.cursorMode == 0) sendCursor(true);
    }

    // --- client messages ---
    // The client's message 61 carries a second value once we sent the long language reply.
    size_t messageSize(uint8_t type) const { return testctl::ClientMessageSize(type, longLanguageSent_); }

    // The message is a type byte, a form byte and a block with the buttons, x and y, which may be
    // encrypted. A block that begins 01 01 90 00 C8 means buttons 1 at 400,200.
    void pointer(const uint8_t* m) {
        uint8_t block[input::kPointerBlockSize];
        const bool encrypted = m[1] == input::kEncryptedForm;
        if (encrypted) {
            uint8_t key[PointerCipherSettings::kKeySize], iv[PointerCipherSettings::kIvSize];
            // Without a key the event cannot be read and is dropped. It is counted each time but
            // logged once a session, so that a moving pointer does not flood the log.
            if (!PointerCipherSettings::Copy(key, iv)) {
                if (!warnedKey_) log("encrypted pointer event but no pointer cipher settings; dropped");
                warnedKey_ = true;
                stat([](SimStats& st) { ++st.undecryptablePointerEvents; });
                return;
            }
            uint8_t in[input::kPointerBlockSize];
            std::memcpy(in, m + 2, sizeof in);
            RFBKMCryto::SW_AES_CBC(1, 0, in, 1, key, block, iv);
            std::memset(key, 0, sizeof key);
        } else {
            std::memcpy(block, m + 2, sizeof block);
        }
        const int buttons = block[0];
        const int x = static_cast<int>(ReadBe16(block + 1)), y = static_cast<int>(ReadBe16(block + 3));
        // The client's pointer is the only thing that moves the cursor here; cursor() sends the
        // position back later in the same pass.
        cursorX_ = x;
        cursorY_ = y;
        stat([&](SimStats& st) {
            ++st.pointerEvents;
            if (encrypted) ++st.encryptedPointerEvents;
        });
        s_.source_.pointerEvent(x, y, buttons);
        log(std::string(encrypted ? "encrypted " : "") + "pointer " + std::to_string(x) + "," + std::to_string(y) +
            " buttons " + std::to_string(buttons));
    }

    // `m` points into in_ at one complete message of `n` bytes. Nothing called from here may read
    // from the socket, since pump appends to in_ and could move the bytes while they are in use.
    void handle(const uint8_t* m, size_t n) {
        switch (m[0]) {
            case msg::kUpdateRequest: {
                const bool incremental = m[1] != 0;
                log(std::string("update request ") + (incremental ? "incremental " : "full ") +
                    std::to_string(ReadBe16(m + 2)) + "," + std::to_string(ReadBe16(m + 4)) + " " +
                    std::to_string(ReadBe16(m + 6)) + "x" + std::to_string(ReadBe16(m + 8)));
                // A full request outranks an incremental one still waiting.
                if (!pending_) pendingIncremental_ = incremental;
                else if (!incremental) pendingIncremental_ = false;
                // Only noted here: loop answers after parse has finished, so several requests in
                // one read are met by a single update.
                pending_ = true;
                break;
            }
            case msg::kKeyEvent: {
                const uint32_t key = ReadBe32(m + 5);
                // Counted first: whoever watches the console may look at once.
                stat([](SimStats& st) { ++st.keyEvents; });
                s_.source_.keyEvent(key, m[2] != 0);
                char text[48];
                std::snprintf(text, sizeof text, "key 0x%X %s", key, m[2] ? "down" : "up");
                log(text);
                break;
            }
            case msg::kPointerEvent: pointer(m); break;
            case msg::kPointerSync: log("pointer synchronisation " + std::to_string(ReadBe16(m + 1))); break;
            case msg::kPointerReset: log("pointer reset, mode " + std::to_string(m[1])); break;
            case msg::kSetPosition:
                log("set position " + std::to_string(static_cast<int32_t>(ReadBe32(m + 1))) + "," +
                    std::to_string(static_cast<int32_t>(ReadBe32(m + 5))));
                break;
            case msg::kKeepAliveAck:
                stat([](SimStats& st) { ++st.keepAliveAnswers; });
                log("keep-alive answer " + std::to_string(m[1]));
                break;
            case msg::kCalibration: log("calibration " + std::to_string(m[1])); break;
            // cursor() answers this, at once or after the poll interval.
            case msg::kCursorPosRequest: cursorRequested_ = true; break;
            case msg::kSetQuality: {
                const int level = static_cast<int>(ReadBe16(m + 1)), mode = static_cast<int>(ReadBe16(m + 3));
                const bool used = s_.encoder_->setQuality(level, mode);
                // The next frame is drawn whole in the new quality.
                if (used) {
                    // With haveSent_ clear, sendUpdate also skips its version check, so even a
                    // desktop that stands still is sent again. The cached repeat was encoded in
                    // the old quality.
                    haveSent_ = false;
                    repeat_.clear();
                }
                stat([&](SimStats& st) {
                    ++st.qualityChanges;
                    st.lastLevel = level;
                    st.lastMode = mode;
                });
                log("quality level " + std::to_string(level) + " mode " + std::to_string(mode) +
                    (used ? "" : " (not used by this format)"));
                break;
            }
            case msg::kKeyboardInfoRequest: sendKeyboardInfo(); break;
            case msg::kSetPointerMode:
                pointerMode_ = m[2];
                log("pointer mode " + std::to_string(m[2]) + ", encryption " + std::to_string(m[1]));
                break;
            case msg::kMouseInfoRequest: sendPointerInfo(); break;
            case msg::kKickRequest:
                log("kick request " + std::to_string(ReadBe32(m + 1)));
                // The 64 bytes from offset 9 of the request go back at the start of the privilege
                // body.
                sendPrivilege(m + 9, kKickDataSize);
                break;
            case msg::kHotPlug: log("hot-plug request"); break;
            case msg::kQos:
                log("quality of service " + std::to_string(static_cast<int32_t>(ReadBe32(m + 1))) + " " +
                    std::to_string(static_cast<int32_t>(ReadBe32(m + 5))) + " " +
                    std::to_string(static_cast<int32_t>(ReadBe32(m + 9))));
                break;
            case msg::kGetScreenUILang: sendLanguage(); break;
            case msg::kSetScreenUILang:
                // A type byte and two 32-bit values make 9 bytes, so only that size has a second
                // value to read.
                log("set language " + std::to_string(ReadBe32(m + 1)) +
                    (n == 9 ? " " + std::to_string(ReadBe32(m + 5)) : std::string()));
                break;
            // Types whose size is known but which need no action are skipped.
            default: break;
        }
    }

    // False when the stream cannot be followed any more.
    bool parse() {
        // Handles each whole message in in_ and keeps an incomplete one for the next read: of 25
        // bytes holding messages of 10, two are handled and 5 bytes stay. The handled bytes are
        // erased once at the end, so the pointers given to handle stay valid.
        size_t p = 0;
        while (p < in_.size()) {
            const size_t n = messageSize(in_[p]);
            // Without a size there is no telling where the next message begins, so the connection
            // has to end.
            if (n == 0) {
                log("unknown client message type " + std::to_string(in_[p]) + "; closing");
                return false;
            }
            if (p + n > in_.size()) break;
            handle(in_.data() + p, n);
            p += n;
        }
        in_.erase(in_.begin(), in_.begin() + static_cast<long>(p));
        return true;
    }

    bool timeToStop() const {
        const SimConfig& c = s_.config_;
        if (s_.stopping_ || s_.expired()) return true;
        // framesTotal_ holds earlier sessions only, as run adds this one when it ends. With a
        // limit of 10 and 7 frames sent before, this session stops after 3.
        return c.frames > 0 && s_.framesTotal_ + framesSent_ >= c.frames;
    }

    // pump waits one tick at most, which sets the pace of all the timed work below. Input is
    // handled before the snapshot is taken, so an update can show the effect of a key that came in
    // the same pass.
    void loop() {
        lastKeepAlive_ = Clock::now();
        while (!closed_ && !timeToStop()) {
            if (!pump(s_.config_.tickMs) || !parse()) break;
            // The frames of a cycle were drawn beforehand: the desktop stands still.
            if (s_.cycle_.empty()) {
                // The server's clock, not the session's: the console ignores time it has passed already,
                // so a second viewer counting from 0 again would find it frozen.
                const double elapsed = std::chrono::duration<double>(Clock::now() - s_.start_).count();
                s_.source_.advance(elapsed);
            }
            if (pending_) {
                // While sendUpdate returns false the request stays pending and is tried again on
                // the next pass.
                if (sendUpdate(pendingIncremental_)) {
                    pending_ = false;
                }
            }
            cursor();
            keepAlive();
        }
    }

    void cursor() {
        const bool moved = cursorX_ != sentCursorX_ || cursorY_ != sentCursorY_;
        if (s_.config_.cursorMode == 0) {
            // The shape went out after login, so a move needs the position only.
            if (moved) sendCursor(false);
            return;
        }
        // Quick-cursor mode: the viewer asks again after every answer, so
        // answers wait for a move or the poll interval.
        if (!cursorRequested_) return;
        const bool due = Clock::now() - lastCursorSent_ >= std::chrono::milliseconds(s_.config_.cursorPollMs);
        // The first answer goes at once and carries the shape; later ones carry the position
        // alone.
        if (moved || due || !shapeSent_) {
            cursorRequested_ = false;
            sendCursor(!shapeSent_);
        }
    }

    void keepAlive() {
        const double every = s_.config_.keepAliveSeconds;
        if (every <= 0) return;
        if (Clock::now() - lastKeepAlive_ < std::chrono::duration<double>(every)) return;
        // Counted from now rather than from the time it was due, so a long delay gives one
        // keep-alive and not a burst.
        lastKeepAlive_ = Clock::now();
        if (sendAll({msg::kKeepAlive, 0})) stat([](SimStats& st) { ++st.keepAlivesSent; });
    }

    SimServer& s_;
    net::Socket fd_;
    // Bytes received but not handled yet; the end may be part of a message.
    Bytes in_;
    // Set by sendAll and pump once the connection is gone.
    bool closed_ = false;
    bool pending_ = false;
    // Means something only while pending_ is set.
    bool pendingIncremental_ = false;
    bool haveSent_ = false;
    // The base for the next difference, used only while haveSent_ is set.
    Picture lastSent_;
    Clock::time_point lastUpdate_{};
    // The complete message that shows lastSent_ again; empty when it has to be encoded first.
    Bytes repeat_;
    std::vector<Block> repeatBlocks_;
    // The source's version just before the last snapshot.
    uint64_t seenVersion_ = 0;
    long framesSent_ = 0;
    uint8_t pointerMode_ = 1;
    bool longLanguageSent_ = false;
    bool warnedKey_ = false;
    int cursorX_ = 0, cursorY_ = 0;
    int sentCursorX_ = 0, sentCursorY_ = 0;
    bool shapeSent_ = false;
    bool cursorRequested_ = false;
    Clock::time_point lastCursorSent_{};
    Clock::time_point lastKeepAlive_{};

public:
    long framesSent() const { return framesSent_; }

    // Ends our side first and lets the client read what was sent: closing
    // with its bytes unread would reset the connection under them.
    void finish() {
        ::shutdown(fd_, net::kShutSend);
        // Ends when the client closes, on a stop request, or after two seconds for a client that
        // stays connected. What still arrives is thrown away.
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!closed_ && !s_.stopping_ && Clock::now() < deadline) {
            in_.clear();
            if (!pump(s_.config_.tickMs)) break;
        }
    }
};

// The server owns the encoder but only refers to the source and the log, so both must outlive it.
SimServer::SimServer(SimConfig config, FrameSource& source, std::unique_ptr<VideoEncoder> encoder, SimLog& log)
    : config_(std::move(config)), source_(source), encoder_(std::move(encoder)), log_(log) {
    net::Startup();
}

SimServer::~SimServer() {
    if (listenFd_ != net::kInvalid) net::Close(listenFd_);
}

bool SimServer::listen(int port, std::string& error) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ == net::kInvalid) {
        error = "cannot create a socket";
        return false;
    }
    int on = 1;
    // On POSIX systems this lets a restarted simulator take the port while old connections still
    // linger in TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + net::LastError();
        return false;
    }
    // With port 0 the system picks a free one, so the real number is read back.
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The cycle is encoded before the first client can be accepted, and a frame that cannot be
    // made fails listen with its reason.
    return config_.frameCycle <= 0 || prepareCycle(error);
}

// Fills cycle_ with complete update messages, which sendCycleFrame sends as they are. listen calls
// it only with a count above 0, which the divisions below rely on.
bool SimServer::prepareCycle(std::string& error) {
    const int n = config_.frameCycle;
    const int width = source_.width(), height = source_.height();
    // Whole blocks sideways, so that the blocks of every frame are blocks of the desktop.
    const int block = std::max(encoder_->blockSize(), 1);
    // Rounded down to whole blocks: width 1280, 8 frames and blocks of 16 give 160. With 100
    // frames it becomes 0, and the frames then differ only by what the desktop does in time.
    const int step = width / n / block * block;
    cycle_.clear();
    for (int i = 0; i < n; ++i) {
        source_.advance(i * kCycleStepSeconds);
        const Picture picture = Rolled(source_.snapshot().picture, i * step);
        EncodedFrame f;
        try {
            // No previous picture, so each frame stands alone and a client can start anywhere in
            // the cycle.
            f = encoder_->encode(picture, nullptr);
        } catch (const std::exception& e) {
            error = std::string("cannot encode the frames of the cycle: ") + e.what();
            return false;
        }
        if (f.payload.size() > kPayloadBufferSize) {
            error = "a frame of the cycle takes " + std::to_string(f.payload.size()) +
                    " bytes, more than the viewer's payload buffer";
            return false;
        }
        cycleBlocks_ = f.blocks;
        cycle_.push_back(UpdateMessage(width, height, encoder_->encoding(), config_.cursorMode, f.payload));
    }
    size_t bytes = 0;
    for (const Bytes& m : cycle_) bytes += m.size();
    log_.line("frame cycle: " + std::to_string(n) + " full frames, " + std::to_string(bytes / n) +
              " bytes each on average");
    return true;
}

// Counts from the start_ that run sets, so the limit covers all clients together; 0 means no
// limit.
bool SimServer::expired() const {
    return config_.exitAfterSeconds > 0 &&
           Clock::now() - start_ >= std::chrono::duration<double>(config_.exitAfterSeconds);
}

// Serves clients one after another on the calling thread; a second one waits in the listen queue
// meanwhile. The poll returns after each tick so that a stop request, the time limit and the frame
// limit are noticed without a client.
void SimServer::run() {
    start_ = Clock::now();
    while (!stopping_ && !expired()) {
        if (config_.frames > 0 && framesTotal_ >= config_.frames) break;
        pollfd pfd{listenFd_, POLLIN, 0};
        if (net::Poll(&pfd, 1, config_.tickMs) <= 0) continue;
        net::Socket fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd == net::kInvalid) continue;
        log_.line("client connected");
        // A viewer that stops reading must not hold the simulator for ever.
        net::SetSendTimeout(fd, config_.handshakeSeconds);
        Session session(*this, fd);
        const bool served = session.run();
        framesTotal_ += session.framesSent();
        // Still reads from the socket, so it has to come before Close.
        session.finish();
        net::Close(fd);
        {
            std::lock_guard<std::mutex> g(statsMu_);
            // Counts each connection, refused logins included.
            ++stats_.clientsServed;
        }
        log_.line("client gone after " + std::to_string(session.framesSent()) + " updates");
        // A refused login is not the client --once waits for.
        if (config_.once && served) break;
    }
}

// `mark` runs on the thread of run, between sending a frame and handling the next message, so a
// slow one holds up the client. No lock guards it: set it before run. An `every` of 0 turns it
// off.
void SimServer::setFrameMark(long every, std::function<void(long)> mark) {
    markEvery_ = every;
    mark_ = std::move(mark);
}

// Called only after a frame's bytes have all gone out. The count runs on across sessions: with
// markEvery_ at 100, the mark gets 100, 200 and so on.
void SimServer::sent() {
    ++sentTotal_;
    if (markEvery_ > 0 && mark_ && sentTotal_ % markEvery_ == 0) mark_(sentTotal_);
}

// Returns a copy made under the lock, so another thread can look while a session is running.
SimStats SimServer::stats() const {
    std::lock_guard<std::mutex> g(statsMu_);
    return stats_;
}

}  // namespace sim
