// The simulated controller -> movani-bridge -> a libvncclient client: the
// picture of every format, incremental updates, keys, pointer, several
// clients, clients that leave or misbehave, a controller that goes away.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <rfb/keysym.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "BridgeHarness.h"
#include "VncTestClient.h"
#include "sim/ConsoleSource.h"
#include "sim/StillSource.h"

namespace {

// The password travels in the environment, not among the arguments. The simulated controller
// accepts this one; the refused-login test passes another.
const std::vector<std::string> kEnv = {"MOVANI_PASSWORD=demo"};

// Listening on port 0 lets the system pick a free port, which the bridge prints and readPorts()
// picks up, so tests running side by side do not collide. `extra` goes at the end.
std::vector<std::string> BridgeArgs(int simPort, std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"--controller", "127.0.0.1:" + std::to_string(simPort), "--user", "admin",
                                  "--listen", "127.0.0.1:0"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// The console with every pointer event it received.
class RecordingConsole : public sim::ConsoleSource {
public:
    RecordingConsole() : ConsoleSource(640, 480) { freeze(true); }
    // Events come in from the simulator while the test reads them through seen(), hence the lock.
    // It is released before the base class handles the event, so that work does not run under
    // `mu`.
    void pointerEvent(int x, int y, int buttons) override {
        {
            std::lock_guard<std::mutex> lock(mu);
            events.push_back({x, y, buttons});
        }
        ConsoleSource::pointerEvent(x, y, buttons);
    }
    struct Event {
        int x, y, buttons;
    };
    // Hands out a copy, so the caller can walk it without the lock while more events arrive.
    std::vector<Event> seen() {
        std::lock_guard<std::mutex> lock(mu);
        return events;
    }
    std::mutex mu;
    std::vector<Event> events;
};

// `mask` decides which of the two measures counts: non-zero asks for exact pixels after the
// reduction, zero for the two limits. The fields of the other measure are left at 0.
struct Format {
    const char* encoding;
    const char* form;
    uint32_t mask;  // lossless forms: the bits each colour keeps
    int worst;      // JPEG-style forms: worst colour difference and mean
    double mean;
};

// The viewer's tolerances for the same picture.
const Format kFormats[] = {
    {"ast2100", "444,level=11,vq", 0, 20, 0.8},
    {"aspeed-jpeg", "level=7", 0, 190, 1.6},
    {"hermon", "full,16", 0xF8F8F8, 0, 0},
    {"hermon", "tiles,8", 0xC0C0C0, 0, 0},
    {"yarkon", "hextile,plain", 0xF8F8F8, 0, 0},
    {"yarkon", "raw,huffman", 0xF8F8F8, 0, 0},
    {"pilot3", "planes32", 0xFFFFFF, 0, 0},
    {"pilot3", "planes16", 0xF8FCF8, 0, 0},
};

// The && binds tighter than the ?:, so both limits belong to the lossy branch. With mask 0xF8F8F8
// a white pixel has to arrive as exactly 0xF8F8F8; with mask 0 it may be off by up to `worst`, as
// long as the mean over the picture holds too.
bool Within(const Difference& d, const Format& f) {
    return f.mask != 0 ? d.maskedMismatches == 0 : d.worst <= f.worst && d.mean <= f.mean;
}

// A controller and a bridge logged in to it, as one object. Members are destroyed in reverse
// order, so the bridge process ends before the controller it talks to. The source is held by
// reference and has to be declared before this object in a test.
struct Bridged {
    bool start(sim::FrameSource& source, const char* encoding, const char* form,
               std::vector<std::string> extra = {}) {
        // The order matters: the controller's port is known once it listens, the bridge's
        // arguments need that port, and the bridge's own port is known once it has printed it. The
        // first step that fails ends the start.
        sim = std::make_unique<SimThread>(source, encoding, form);
        if (!sim->ok()) return false;
        if (!bridge.start(BridgeArgs(sim->port(), std::move(extra)), kEnv)) return false;
        return bridge.readPorts(port);
    }
    std::unique_ptr<SimThread> sim;
    BridgeProcess bridge;
    int port = 0;
};

// Keeps handling the client's messages until the picture fits or the time is up. The sizes are
// compared first, so pixels are not read from a frame buffer of another size.
bool Shows(VncTestClient& c, const sim::Picture& want, const Format& f) {
    return c.pumpUntil([&] {
        return c.width() == want.width && c.height() == want.height && c.updates > 0 &&
               Within(Compare(want, [&](int x, int y) { return c.pixel(x, y); }, f.mask), f);
    });
}

class BridgeFormats : public ::testing::TestWithParam<Format> {};

TEST_P(BridgeFormats, TheClientShowsTheControllersPictureAfterTheFormatsReduction) {
    const Format f = GetParam();
    sim::StillSource source(TestPicture());
    Bridged b;
    ASSERT_TRUE(b.start(source, f.encoding, f.form)) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle raw", error)) << error;
    // Kept in a variable instead of being asserted here, so that the differences of the final
    // picture can be measured and printed with a failure.
    const bool shown = Shows(client, TestPicture(), f);
    const Difference d = Compare(TestPicture(), [&](int x, int y) { return client.pixel(x, y); }, f.mask);
    EXPECT_TRUE(shown) << f.encoding << " " << f.form << ": worst " << d.worst << " mean " << d.mean << ", "
                       << d.maskedMismatches << " pixels off; size " << client.width() << "x" << client.height()
                       << "\n" << b.bridge.errors();
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, BridgeFormats, ::testing::ValuesIn(kFormats), [](const auto& info) {
    std::string name = std::string(info.param.encoding) + "_" + info.param.form;
    // Test names may hold letters, digits and underscores, so "ast2100" with "444,level=11,vq"
    // becomes ast2100_444_level_11_vq. The form is part of the name because encodings repeat in
    // the table and names must be unique.
    for (char& c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// A change of one area reaches the client as rectangles of the changed
// blocks only, never the whole screen again.
class BridgeIncremental : public ::testing::TestWithParam<Format> {};

TEST_P(BridgeIncremental, UpdatesCarryOnlyTheChangedBlocks) {
    const Format f = GetParam();
    // One flat colour, so a pixel that changes later can be told from the background by an exact
    // comparison, even in the JPEG-style form.
    sim::StillSource source(sim::Picture(640, 480, 0x204060));
    Bridged b;
    ASSERT_TRUE(b.start(source, f.encoding, f.form)) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle", error)) << error;
    // The bottom right pixel has its colour once the far corner of the first picture has been
    // drawn.
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640 && client.pixel(639, 479) == 0x204060; }));
    // Lets updates still on their way arrive before the list is cleared; otherwise a late
    // rectangle of the first picture would count as part of the change.
    client.pumpFor(0.3);
    client.rects.clear();
    // The area covers x 200..239 and y 96..115. Blocks of 16 widen that to 192..239 x 96..127,
    // blocks of 32 to 192..255 x 96..127, so the limits below fit both sizes.
    const sim::Rect changed{200, 96, 40, 20};  // spans blocks 192..255 x 96..127 of 16 or 32
    source.fill(changed, 0xF0F0F0);
    ASSERT_TRUE(client.pumpUntil([&] { return client.pixel(220, 100) == 0xF0F0F0; })) << b.bridge.errors();
    client.pumpFor(0.3);
    // Without a rectangle the loop below would check nothing and pass.
    ASSERT_FALSE(client.rects.empty());
    for (const ClientRect& r : client.rects) {
        EXPECT_GE(r.x, 192) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_GE(r.y, 96);
        EXPECT_LE(r.x + r.w, 256);
        EXPECT_LE(r.y + r.h, 128);
    }
    EXPECT_EQ(client.pixel(100, 300), 0x204060u);
}

// The mask and limits are 0 because this test compares single pixels and does not use them. The
// encoding alone serves as the name, which works while each one is listed once.
INSTANTIATE_TEST_SUITE_P(BlockFormats, BridgeIncremental,
                         ::testing::Values(Format{"ast2100", "444,level=11", 0, 0, 0},
                                           Format{"yarkon", "hextile,plain", 0, 0, 0},
                                           Format{"pilot3", "planes32,tiles", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.encoding); });

// Plays a US keyboard: shift is held around capitals and shifted symbols. For printable ASCII the
// X key symbol equals the character code, so "H" goes out as shift down, 0x48 down, 0x48 up, shift
// up.
void Type(VncTestClient& c, const std::string& text) {
    for (char ch : text) {
        const bool shift = std::isupper(static_cast<unsigned char>(ch)) || std::strchr("!@#$%^&*()_+{}|:\"<>?~", ch);
        if (shift) c.key(XK_Shift_L, true);
        c.key(static_cast<uint32_t>(static_cast<unsigned char>(ch)), true);
        c.key(static_cast<uint32_t>(static_cast<unsigned char>(ch)), false);
        if (shift) c.key(XK_Shift_L, false);
    }
}

TEST(Bridge, KeysTypedByTheClientAppearAtThePrompt) {
    RecordingConsole console;
    Bridged b;
    ASSERT_TRUE(b.start(console, "yarkon", "hextile,plain")) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle", error)) << error;
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640; }));
    // The last semicolon is there to be rubbed out: the expected text lacks it, so the test also
    // shows that BackSpace, a key without a printable character, gets through.
    Type(client, "Hello, w0rld! [x]=1;");
    client.key(XK_BackSpace, true);
    client.key(XK_BackSpace, false);
    const std::string want = "Hello, w0rld! [x]=1";
    EXPECT_TRUE(client.pumpUntil([&] { return console.typedText() == want; })) << "\"" << console.typedText() << "\"";
}

TEST(Bridge, PointerMovesClicksAndWheelReachTheController) {
    RecordingConsole console;
    Bridged b;
    ASSERT_TRUE(b.start(console, "yarkon", "hextile,plain")) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle", error)) << error;
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640; }));
    client.pointer(100, 200, 0);
    client.pointer(101, 201, 1);   // left down
    client.pointer(101, 201, 0);   // up
    client.pointer(300, 50, 4);    // right down
    client.pointer(300, 50, 0);
    client.pointer(300, 50, 8);    // wheel: one step away from the user
    client.pointer(300, 50, 0);
    client.pointer(300, 50, 16);   // and one towards
    client.pointer(300, 50, 0);
    client.pointer(5000, -3, 0);   // clamped to the screen
    // The clamped move is sent last and has a position no other event has, so seeing it at the end
    // of the list means the earlier ones have been delivered. 5000 becomes 639 and -3 becomes 0.
    ASSERT_TRUE(client.pumpUntil([&] {
        auto e = console.seen();
        return !e.empty() && e.back().x == 639 && e.back().y == 0;
    })) << b.bridge.errors();
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& e : console.seen()) got.emplace_back(e.x, e.y, e.buttons);
    const std::vector<std::tuple<int, int, int>> want = {
        {100, 200, 0}, {101, 201, 1}, {101, 201, 0}, {300, 50, 4}, {300, 50, 0},
        // Each wheel step as a click of button 4 or 5: press, then release.
        {300, 50, 8}, {300, 50, 0}, {300, 50, 16}, {300, 50, 0}, {639, 0, 0}};
    // The wheel buttons' own releases from the client are plain moves.
    std::vector<std::tuple<int, int, int>> compact;
    for (size_t i = 0; i < got.size(); ++i) {
        // Drops an event equal to the one before it when no button is down. A doubled press stays
        // in the list and would fail the comparison.
        if (i > 0 && got[i] == got[i - 1] && std::get<2>(got[i]) == 0) continue;
        compact.push_back(got[i]);
    }
    EXPECT_EQ(compact, want);
}

// The clients ask for different encodings, so equal pictures also mean that both ways of sending
// the screen give the same pixels.
TEST(Bridge, TwoClientsAtOnceBothGetEveryUpdateAndBothType) {
    RecordingConsole console;
    Bridged b;
    ASSERT_TRUE(b.start(console, "pilot3", "planes32")) << b.bridge.errors();
    VncTestClient one, two;
    std::string error;
    ASSERT_TRUE(one.connect(b.port, "zrle", error)) << error;
    ASSERT_TRUE(two.connect(b.port, "tight", error)) << error;
    ASSERT_TRUE(one.pumpUntil([&] { return one.width() == 640 && one.updates > 0; }));
    ASSERT_TRUE(two.pumpUntil([&] { return two.width() == 640 && two.updates > 0; }));
    // Copies the client's frame buffer row by row, so that two of them can be compared with ==.
    const auto picture = [](VncTestClient& c) {
        std::vector<uint32_t> p;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) p.push_back(c.pixel(x, y));
        return p;
    };
    const std::vector<uint32_t> before = picture(one);
    Type(one, "ab");
    // Waiting for the first text before the second client types fixes the order; keys from two
    // connections could otherwise mix.
    ASSERT_TRUE(one.pumpUntil([&] { return console.typedText() == "ab"; })) << console.typedText();
    Type(two, "cd");
    ASSERT_TRUE(one.pumpUntil([&] { return console.typedText() == "abcd"; })) << console.typedText();
    // Both show the typed text, the same picture, which differs from the one before.
    EXPECT_TRUE(one.pumpUntil([&] {
        // pumpUntil() handles the messages of client one alone, so client two is given its turn
        // inside the condition, or its picture would stay behind.
        two.pumpFor(0.05);
        return picture(one) == picture(two) && picture(one) != before;
    }));
}

// A raw TCP connection to the bridge.
int Dial(int port) {
    // The socket blocks, and the caller closes it. A refused connection gives -1, which the tests
    // check before they read.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(Bridge, AClientThatLeavesMidUpdateOrSendsGarbageIsDroppedAlone) {
    sim::StillSource source(TestPicture());
    Bridged b;
    ASSERT_TRUE(b.start(source, "yarkon", "raw,huffman")) << b.bridge.errors();
    VncTestClient steady;
    std::string error;
    ASSERT_TRUE(steady.connect(b.port, "zrle", error)) << error;
    // The mask matches what this bridge form keeps of each colour; Within() does not look at the
    // other fields when it is non-zero.
    const Format lossless{"", "", 0xF8F8F8, 0, 0};
    // The steady client has the whole picture before the others start, so what it receives later
    // comes from a session that outlived them.
    ASSERT_TRUE(Shows(steady, TestPicture(), lossless));
    for (int i = 0; i < 3; ++i) {
        // Raw pixels, a megabyte: the bridge is still sending when this one goes.
        VncTestClient leaving;
        ASSERT_TRUE(leaving.connect(b.port, "raw", error)) << error;
        // Asks for the whole screen and hangs up without reading the answer: 640 x 480 pixels of 4
        // bytes are 1,228,800 bytes.
        leaving.requestFull();
        leaving.close();
    }
    // Garbage after a valid version; then a flood of update requests, then gone.
    const int g = Dial(b.port);
    ASSERT_GE(g, 0);
    char version[12];
    // In RFB the server speaks first, with a version line of 12 bytes.
    ASSERT_EQ(::read(g, version, sizeof version), 12);
    // The version, security type 1 and the shared flag are valid, so the handshake gets through
    // and the 0xFF that follows is read where a message type belongs.
    const std::string junk = "RFB 003.008\n\x01\x01\xff\xff\xff\xff\x7f garbage garbage";
    (void)!::write(g, junk.data(), junk.size());
    ::close(g);
    const int flood = Dial(b.port);
    ASSERT_GE(flood, 0);
    ASSERT_EQ(::read(flood, version, sizeof version), 12);
    std::string hello = "RFB 003.008\n";
    hello += '\x01';  // security: none
    (void)!::write(flood, hello.data(), hello.size());
    // The pause gives the bridge time to handle the security choice before the shared flag
    // follows.
    usleep(100000);
    const char shared = 1;
    (void)!::write(flood, &shared, 1);
    // A framebuffer update request: type 3, not incremental, from (0, 0), with big-endian sizes: 2
    // * 256 + 128 = 640 and 1 * 256 + 224 = 480. Not being incremental, it asks for the full
    // screen even when nothing changed.
    const unsigned char request[10] = {3, 0, 0, 0, 0, 0, 2, 128, 1, 224};
    for (int i = 0; i < 2000; ++i) (void)!::write(flood, request, sizeof request);
    ::close(flood);
    // The session and the steady client go on.
    source.fill({0, 0, 64, 64}, 0x00FF00);
    // Full green 0xFF loses its low three bits in this form and arrives as 0xF8.
    EXPECT_TRUE(steady.pumpUntil([&] { return steady.pixel(10, 10) == 0x00F800; })) << b.bridge.errors();
    // A new client shows that the bridge still accepts connections, besides serving the one it
    // had.
    VncTestClient later;
    ASSERT_TRUE(later.connect(b.port, "zrle", error)) << error;
    EXPECT_TRUE(later.pumpUntil([&] { return later.width() == 640 && later.pixel(10, 10) == 0x00F800; }));
}

TEST(Bridge, TheControllerStoppedAndStartedAgainIsShownAgain) {
    sim::StillSource first(sim::Picture(640, 480, 0x102030));
    sim::StillSource second(sim::Picture(640, 480, 0x808000));
    // Held by pointer so that the controller can be taken down and replaced while the bridge keeps
    // running. The two sources differ in colour, which tells the new session's picture from the
    // one the client kept.
    auto sim = std::make_unique<SimThread>(first, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim->ok());
    // Remembered because the bridge knows this address and no other; the second controller has to
    // listen on the same port.
    const int simPort = sim->port();
    BridgeProcess bridge;
    // The two reconnect settings are given small values, so the test does not wait long for the
    // next attempt.
    ASSERT_TRUE(bridge.start(BridgeArgs(simPort, {"--reconnect-delay", "100", "--reconnect-max", "400"}), kEnv));
    int port = 0;
    ASSERT_TRUE(bridge.readPorts(port));
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(port, "zrle", error)) << error;
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640 && client.pixel(5, 5) == 0x102030; }));
    // Stops the server and joins its thread, so the port has been given up by the time the second
    // controller asks for it.
    sim.reset();
    // The client stays connected and keeps the last picture; one that comes
    // meanwhile learns the state from the desktop name.
    ASSERT_TRUE(client.pumpFor(1.0));
    EXPECT_EQ(client.pixel(5, 5), 0x102030u);
    VncTestClient meanwhile;
    ASSERT_TRUE(meanwhile.connect(port, "zrle", error)) << error;
    EXPECT_NE(meanwhile.desktopName().find("reconnecting"), std::string::npos) << meanwhile.desktopName();
    sim = std::make_unique<SimThread>(second, "yarkon", "hextile,plain", simPort);
    ASSERT_TRUE(sim->ok()) << sim->error();
    EXPECT_TRUE(client.pumpUntil([&] { return client.pixel(5, 5) == 0x808000; }, 20)) << bridge.errors();
    // The log has to mention the reconnection too, so the new picture cannot have come over an
    // unbroken session.
    EXPECT_NE(bridge.errors().find("reconnecting"), std::string::npos) << bridge.errors();
}

TEST(Bridge, AResolutionChangeResizesTheClientsFrameBuffer) {
    sim::StillSource source(sim::Picture(640, 480, 0x204060));
    Bridged b;
    ASSERT_TRUE(b.start(source, "yarkon", "hextile,plain")) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle", error)) << error;
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640 && client.pixel(600, 400) == 0x204060; }));
    source.replace(sim::Picture(800, 600, 0x806040));
    // Pixel (799, 599) lies outside the old 640 x 480 buffer, and && checks the size before
    // reading it.
    EXPECT_TRUE(client.pumpUntil([&] {
        return client.width() == 800 && client.height() == 600 && client.pixel(799, 599) == 0x806040;
    })) << client.width() << "x" << client.height() << "\n" << b.bridge.errors();
}

TEST(Bridge, AScreenLargerThanTheBridgeServesLeavesTheLastPicture) {
    sim::StillSource source(sim::Picture(640, 480, 0x204060));
    Bridged b;
    ASSERT_TRUE(b.start(source, "yarkon", "hextile,plain")) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle", error)) << error;
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640 && client.pixel(600, 400) == 0x204060; }));
    // 4112 x 32 is 131,584 pixels, fewer than the 307,200 of the screen before, so it is not the
    // amount of pixels that makes this one too large.
    source.replace(sim::Picture(4112, 32, 0x806040));
    const auto said = [&] { return b.bridge.errors().find("larger than the bridge serves") != std::string::npos; };
    // Waits for the message first. The old picture is still there before the change reaches the
    // bridge, so checking at once would prove nothing.
    EXPECT_TRUE(client.pumpUntil(said)) << b.bridge.errors();
    EXPECT_EQ(client.width(), 640);
    EXPECT_EQ(client.pixel(600, 400), 0x204060u);
    // And the console comes back with a size it serves.
    source.replace(sim::Picture(640, 480, 0x408020));
    EXPECT_TRUE(client.pumpUntil([&] { return client.pixel(600, 400) == 0x408020; })) << b.bridge.errors();
}

TEST(Bridge, RecordsTheControllersStreamInTheLibrarysFormat) {
    sim::StillSource source(TestPicture());
    char dir[] = "/tmp/movani-bridge-rec-XXXXXX";
    // mkdtemp writes the name it chose over the X characters, so the template has to be a writable
    // array. The private directory keeps parallel runs apart.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/console.rec";
    Bridged b;
    ASSERT_TRUE(b.start(source, "yarkon", "hextile,plain", {"--record", file})) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle", error)) << error;
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640 && client.updates > 0; }));
    source.fill({0, 0, 32, 32}, 0xFFFFFF);
    // White reaches the client as 0xF8F8F8, which shows that the bridge has handled the second
    // update before it is stopped.
    ASSERT_TRUE(client.pumpUntil([&] { return client.pixel(1, 1) == 0xF8F8F8; }));
    client.close();
    // The file is read after the bridge has ended, when nothing more is written to it. Exit status
    // 0 also shows that SIGTERM is handled as a normal end.
    EXPECT_EQ(b.bridge.stop(), 0) << b.bridge.errors();
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr) << b.bridge.errors();
    std::vector<unsigned char> head(24);
    const size_t got = std::fread(head.data(), 1, head.size(), f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    std::remove(file.c_str());
    rmdir(dir);
    // A framebuffer update of the whole screen first (type 0, one rectangle, 640 x 480, Yarkon).
    ASSERT_EQ(got, head.size());
    EXPECT_EQ(head[0], 0);
    // After 4 bytes of message header come x, y, width, height and the encoding, big-endian. Width
    // is at 8 and 9 (2 * 256 + 128 = 640), height at 10 and 11, and the encoding's lowest byte at
    // 15.
    EXPECT_EQ(head[8] << 8 | head[9], 640);
    EXPECT_EQ(head[10] << 8 | head[11], 480);
    EXPECT_EQ(head[15], 96);
    EXPECT_GT(size, 24);
}

// A still picture that keeps the keys it receives.
class KeyedPicture : public sim::StillSource {
public:
    KeyedPicture() : StillSource(sim::Picture(640, 480, 0)) {}
    // Keeps presses and releases in one list in order of arrival, as a sign and the decimal usage:
    // "+226" is usage 226 going down.
    void keyEvent(uint32_t usage, bool down) override {
        std::lock_guard<std::mutex> lock(mu);
        keys.push_back((down ? "+" : "-") + std::to_string(usage));
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(mu);
        return keys;
    }
    std::mutex mu;
    std::vector<std::string> keys;
};

TEST(Bridge, AClientThatLeavesReleasesTheKeysItHeldAndNoOther) {
    KeyedPicture source;
    Bridged b;
    ASSERT_TRUE(b.start(source, "yarkon", "hextile,plain")) << b.bridge.errors();
    std::string error;
    VncTestClient stays;
    ASSERT_TRUE(stays.connect(b.port, "zrle", error)) << error;
    stays.key(XK_Alt_L, true);
    // Alt has to be in the list before the second client connects, so the order of the expected
    // events is fixed.
    ASSERT_TRUE(stays.pumpUntil([&] { return source.seen().size() == 1; }));
    {
        VncTestClient leaves;
        ASSERT_TRUE(leaves.connect(b.port, "zrle", error)) << error;
        leaves.key(XK_Control_L, true);
        leaves.key(XK_Shift_R, true);
        leaves.key(XK_q, false);  // never pressed: dropped
        // Both presses must have arrived before the block ends and the client is destroyed. A
        // release passed on for the unpressed q would show up as an extra entry in the final list.
        ASSERT_TRUE(stays.pumpUntil([&] { return source.seen().size() == 3; }));
    }
    EXPECT_TRUE(stays.pumpUntil([&] { return source.seen().size() >= 5; }));
    // Gives a wrong extra release, such as one for the Alt that is still held, time to arrive
    // before the exact comparison.
    stays.pumpFor(0.3);
    // Keyboard usages: 226 is left Alt, 224 left Control, 229 right Shift. The leaving client's
    // keys go up in the reverse order of their presses, and Alt has no release because its client
    // is still connected.
    EXPECT_EQ(source.seen(), (std::vector<std::string>{"+226", "+224", "+229", "-229", "-224"}));
}

// In quick-cursor mode the ASPEED decoders compose the controller's cursor
// over the picture: the bridge puts it in the picture where the controller
// says, and the picture back where it was.
TEST(Bridge, TheControllersComposedCursorIsInThePictureWhereItIs) {
    sim::StillSource source(sim::Picture(640, 480, 0x204060));
    sim::SimConfig config;
    config.cursorMode = 1;
    // Built by hand instead of through Bridged, which does not take a simulator configuration.
    auto sim = std::make_unique<SimThread>(source, "ast2100", "444,level=11", 0, config);
    ASSERT_TRUE(sim->ok());
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start(BridgeArgs(sim->port()), kEnv));
    int port = 0;
    ASSERT_TRUE(bridge.readPorts(port));
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(port, "zrle", error)) << error;
    // A JPEG-style picture does not keep colours exactly, so each colour may be off by 24. Against
    // 0x204060, 0x304060 is near (16 apart) and 0x404060 is not (32 apart).
    const auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s <= 16; s += 8) {
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 24) return false;
        }
        return true;
    };
    // Pixels of the 16 x 16 area at (x, y) far from the background.
    const auto marked = [&](int x, int y) {
        // Adds 1 for each pixel that is not near, so the result runs from 0 to 256.
        int n = 0;
        for (int dy = 0; dy < 16; ++dy)
            for (int dx = 0; dx < 16; ++dx) n += !near(client.pixel(x + dx, y + dy), 0x204060);
        return n;
    };
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640 && near(client.pixel(600, 400), 0x204060); }));
    client.pointer(200, 150, 0);
    EXPECT_TRUE(client.pumpUntil([&] { return marked(200, 150) > 20; })) << marked(200, 150) << "\n" << bridge.errors();
    client.pointer(400, 300, 0);
    // Both conditions have to hold in the same picture: the cursor is at the new place, and the
    // old place has its background back.
    EXPECT_TRUE(client.pumpUntil([&] { return marked(400, 300) > 20 && marked(200, 150) == 0; }))
        << marked(400, 300) << " " << marked(200, 150);
}

TEST(Bridge, ViewOnlyIgnoresTheClientsInput) {
    RecordingConsole console;
    Bridged b;
    ASSERT_TRUE(b.start(console, "yarkon", "hextile,plain", {"--view-only"})) << b.bridge.errors();
    VncTestClient client;
    std::string error;
    ASSERT_TRUE(client.connect(b.port, "zrle", error)) << error;
    ASSERT_TRUE(client.pumpUntil([&] { return client.width() == 640; }));
    Type(client, "nope");
    client.pointer(10, 10, 1);
    client.pointer(10, 10, 0);
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives wrongly
    // forwarded input time to arrive before the checks.
    client.pumpFor(0.8);
    EXPECT_EQ(console.typedText(), "");
    EXPECT_TRUE(console.seen().empty());
}

TEST(Bridge, ALoginRefusedWithNoClientEndsTheBridgeWithTheReason) {
    sim::StillSource source(TestPicture());
    SimThread sim(source, "yarkon", "hextile,plain");
    ASSERT_TRUE(sim.ok());
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start(BridgeArgs(sim.port()), {"MOVANI_PASSWORD=not-the-one"}));
    // Waits without sending a signal, since the bridge has to give up by itself. A bridge that
    // keeps running gives -2 here, not 1.
    const int rc = bridge.wait(30);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(bridge.errors().find("refused the login of admin"), std::string::npos) << bridge.errors();
    // The refused password must not turn up in the log.
    EXPECT_EQ(bridge.errors().find("not-the-one"), std::string::npos);
}

TEST(Bridge, AnUnreachableControllerAtStartEndsTheBridge) {
    // A port nothing listens on: bound, then closed.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system assigns a free one, and getsockname()
    // below reads back which.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(fd);
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start(BridgeArgs(port), kEnv));
    // Unlike a controller lost during a session, which is retried, one that cannot be reached at
    // the start ends the bridge with status 1.
    EXPECT_EQ(bridge.wait(30), 1);
    EXPECT_NE(bridge.errors().find("cannot connect to the controller"), std::string::npos) << bridge.errors();
}

}  // namespace
