// Records the core's calls into the native layer, installed for its scope.
#pragma once
#include <array>
#include <utility>
#include <vector>

#include "common/HostCalls.h"

class RecordingHostSink : public HostSink {
public:
    RecordingHostSink() : previous_(SetHostSink(this)) {}
    ~RecordingHostSink() override { SetHostSink(previous_); }
    RecordingHostSink(const RecordingHostSink&) = delete;
    RecordingHostSink& operator=(const RecordingHostSink&) = delete;

    void storeViewerConfig(int id, const unsigned char* config) override {
        configs.push_back({id, {config[0], config[1], config[2], config[3]}});
    }
    void privilegeControl(int ctrlType, int ctrlStatus, const unsigned char* data) override {
        privileges.push_back({ctrlType, ctrlStatus});
        lastPrivilegeData.assign(data, data + 256);
    }
    void SetThreadNormaleStart(int value) override { normalStarts.push_back(value); }
    void getScreenUILangConfig(int first, int second) override { languages.push_back({first, second}); }
    void getQuickCursor() override { ++quickCursors; }

    std::vector<std::pair<int, std::array<unsigned char, 4>>> configs;
    std::vector<std::pair<int, int>> privileges;
    std::vector<unsigned char> lastPrivilegeData;
    std::vector<int> normalStarts;
    std::vector<std::pair<int, int>> languages;
    int quickCursors = 0;

private:
    HostSink* previous_;
};
