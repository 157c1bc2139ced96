// Everything a simulated controller can be told, with the demo's defaults.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SimConfig {
    std::string user = "admin";
    // Compared with the viewer's, never printed or logged.
    std::string password = "demo";
    std::vector<uint8_t> securityTypes = {1};
    uint32_t sessionId = 4242;
    std::array<uint8_t, 4> viewerConfig = {1, 0, 1, 1};
    std::string desktopName = "movani-sim";

    // The cursor-mode word of every framebuffer update; 1 is quick-cursor mode.
    int32_t cursorMode = 0;
    // Cursor-position requests of quick-cursor mode are answered at once when
    // the pointer moved, otherwise after this many milliseconds.
    int cursorPollMs = 250;

    uint8_t keyboardType = 0;
    uint8_t pointerMode = 1;
    // Tells the viewer to encrypt pointer events; they are decrypted with the
    // MOVANI_POINTER_KEY / MOVANI_POINTER_IV settings.
    bool encryptPointer = false;

    bool privilegeAtStart = false;
    uint32_t privilegeType = 1;
    uint32_t privilegeStatus = 4;

    // Seconds between keep-alives (message 22); 0 sends none.
    double keepAliveSeconds = 0;
    // The language reply (message 60): two values in the long form, one otherwise.
    bool longLanguage = false;
    uint32_t language[2] = {1, 0};

    // Stop after this many framebuffer updates (0: no limit) or seconds (0: none).
    long frames = 0;
    double exitAfterSeconds = 0;
    // Serve one client and stop when it goes.
    bool once = false;
    // Above 0: this many full frames of the desktop are encoded before the
    // first client, and every update request, full or incremental, is
    // answered at once with the next of them in turn. Measures a viewer
    // without the encoder's time or the desktop's pace in the way.
    int frameCycle = 0;
    // Above 0: an incremental request that finds the picture unchanged is
    // answered, once this many milliseconds have passed since the last
    // update, with the same picture again (still pictures, which never change).
    int stillRepeatMs = 0;
    // How long the session waits for client bytes before it looks at the desktop again.
    int tickMs = 20;
    // Login steps time out after this long.
    int handshakeSeconds = 30;
};

}  // namespace sim
