// The movani-sim tool as a child process whose standard output is read.
#pragma once
#include <cstdio>
#include <string>

namespace {

struct Process {
    std::FILE* out = nullptr;
    ~Process() {
        if (out != nullptr) pclose(out);
    }
    int close() {
        const int rc = pclose(out);
        out = nullptr;
        return rc;
    }
};

// Starts the tool and reads its first line; the port, or 0.
inline int Start(Process& p, const std::string& options) {
    const std::string command = std::string("MOVANI_SIM_PASSWORD=pw-123 '") + MOVANI_SIM_EXE + "' --port 0 " + options +
                                " 2>/dev/null";
    p.out = popen(command.c_str(), "r");
    if (p.out == nullptr) return 0;
    char line[64] = {};
    if (std::fgets(line, sizeof line, p.out) == nullptr) return 0;
    int port = 0;
    return std::sscanf(line, "PORT %d", &port) == 1 ? port : 0;
}

}  // namespace
