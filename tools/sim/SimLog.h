// What the simulator receives and does, one line at a time, to standard error,
// a file, or (tests) memory. Credentials never reach it: callers log the user
// name at most.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class SimLog {
public:
    // Lines go to `out` (not owned; null keeps them in memory only).
    explicit SimLog(std::FILE* out = nullptr) : out_(out) {}
    void line(const std::string& text);
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;

private:
    mutable std::mutex mu_;
    std::FILE* out_;
    std::vector<std::string> lines_;
};

}  // namespace sim
