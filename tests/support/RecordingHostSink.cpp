/*
 * Turns each host call into its name and numbers and appends the line under `mu_`, so calls may
 * come from several threads while a test reads copies. The data of a privilege call is kept apart
 * from the lines, the latest replacing the one before.
 */
#include "RecordingHostSink.h"

// Takes `mu_` itself, so a caller must not hold it.
void RecordingHostSink::add(std::string s) {
    std::lock_guard<std::mutex> g(mu_);
    calls_.push_back(std::move(s));
}

void RecordingHostSink::storeViewerConfig(int id, const unsigned char* c) {
    add("storeViewerConfig " + std::to_string(id) + " " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
        std::to_string(c[2]) + " " + std::to_string(c[3]));
}

void RecordingHostSink::privilegeControl(int ctrlType, int ctrlStatus, const unsigned char* data) {
    {
        // The inner scope releases `mu_` before add() locks it again; a std::mutex cannot be taken
        // twice by one thread.
        std::lock_guard<std::mutex> g(mu_);
        // Copies a fixed 256 bytes, so `data` must point to at least that many.
        privilegeData_.assign(data, data + 256);
    }
    add("privilegeControl " + std::to_string(ctrlType) + " " + std::to_string(ctrlStatus));
}

void RecordingHostSink::SetThreadNormaleStart(int value) { add("SetThreadNormaleStart " + std::to_string(value)); }

void RecordingHostSink::getScreenUILangConfig(int first, int second) {
    add("getScreenUILangConfig " + std::to_string(first) + " " + std::to_string(second));
}

void RecordingHostSink::getQuickCursor() { add("getQuickCursor"); }

std::vector<std::string> RecordingHostSink::calls() const {
    std::lock_guard<std::mutex> g(mu_);
    return calls_;
}

// Empty until the first privilegeControl.
std::vector<unsigned char> RecordingHostSink::lastPrivilegeData() const {
    std::lock_guard<std::mutex> g(mu_);
    return privilegeData_;
}
