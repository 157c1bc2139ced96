#include "sim/SimLog.h"

namespace sim {

namespace {
// Memory logs keep the latest lines only: a long demo run must not grow without end.
constexpr size_t kMemoryLines = 4096;
}  // namespace

void SimLog::line(const std::string& text) {
    std::lock_guard<std::mutex> g(mu_);
    if (out_ != nullptr) {
        std::fprintf(out_, "movani-sim: %s\n", text.c_str());
        std::fflush(out_);
    }
    if (lines_.size() >= kMemoryLines) lines_.erase(lines_.begin());
    lines_.push_back(text);
}

std::vector<std::string> SimLog::lines() const {
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
}

bool SimLog::contains(const std::string& text) const {
    std::lock_guard<std::mutex> g(mu_);
    for (const std::string& l : lines_)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace sim
