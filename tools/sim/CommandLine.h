// The options of movani-sim.
#pragma once
#include <string>
#include <vector>

#include "sim/SimConfig.h"

namespace sim {

struct SimOptions {
    SimConfig config;
    int port = 5900;
    std::string encoding = "yarkon";
    std::string form;
    std::string image;  // empty: the built-in console
    int width = 1024;
    int height = 768;
    std::string logFile;  // empty: standard error
    bool help = false;
    bool list = false;
};

// `args` without the program name. The password comes from `passwordSetting`
// (MOVANI_SIM_PASSWORD) when it is not null, never from the command line.
bool ParseCommandLine(const std::vector<std::string>& args, const char* passwordSetting, SimOptions& out,
                      std::string& error);
std::string Usage();

}  // namespace sim
