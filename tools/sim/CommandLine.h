// The options of movani-sim.
#pragma once
#include <string>
#include <vector>

#include "sim/SimConfig.h"

namespace sim {

// A still picture is sent again this long after the last update when the
// viewer asks for a change that never comes.
inline constexpr int kStillRepeatMs = 100;

// Full frames held at once for --frame-cycle: a few of them are enough to
// make each frame differ from the last, and each may take megabytes.
inline constexpr int kMaxFrameCycle = 64;

struct SimOptions {
    SimConfig config;
    int port = 5900;
    std::string encoding = "yarkon";
    std::string form;
    std::string image;      // empty: the built-in console
    std::string synthetic;  // a generated picture instead of the console
    int width = 1024;
    int height = 768;
    std::string logFile;  // empty: standard error
    long markFrames = 0;  // "FRAMES n" on standard output after every this many updates; 0: never
    bool help = false;
    bool version = false;
    bool list = false;
};

// `args` without the program name. The password comes from `passwordSetting`
// (MOVANI_SIM_PASSWORD) when it is not null, never from the command line.
bool ParseCommandLine(const std::vector<std::string>& args, const char* passwordSetting, SimOptions& out,
                      std::string& error);
std::string Usage();

}  // namespace sim
