// The Linux console's keyboard LEDs. The key-state half of the interface
// has nothing to reach here.
#include "platform/ConsoleLeds.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

class LinuxConsoleLeds final : public ConsoleLeds {
public:
    int OpenReadOnly() override { return ::open(kConsoleDevice, O_RDONLY); }
    int OpenReadWrite() override { return ::open(kConsoleDevice, O_RDWR); }
    bool GetLed(int fd, uint8_t* leds) override {
        char byte = 0;
        if (::ioctl(fd, kKdGetLed, &byte) != 0) return false;
        *leds = static_cast<uint8_t>(byte);
        return true;
    }
    bool SetLed(int fd, unsigned long leds) override { return ::ioctl(fd, kKdSetLed, leds) == 0; }
    void Close(int fd) override { ::close(fd); }
    short GetKeyState(int) override { return 0; }
    void KeybdEvent(uint8_t, uint8_t, unsigned long, unsigned long) override {}
};

}  // namespace

ConsoleLeds& SystemConsoleLeds() {
    static LinuxConsoleLeds leds;
    return leds;
}

}  // namespace platform
