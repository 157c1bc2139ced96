#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "common/HostCalls.h"

// Records every call the core makes into the native layer, as text lines,
// and installs itself for its lifetime.
class RecordingHostSink : public HostSink {
public:
    RecordingHostSink() { previous_ = SetHostSink(this); }
    ~RecordingHostSink() override { SetHostSink(previous_); }

    void storeViewerConfig(int id, const unsigned char* config) override;
    void privilegeControl(int ctrlType, int ctrlStatus, const unsigned char* data) override;
    void SetThreadNormaleStart(int value) override;
    void getScreenUILangConfig(int first, int second) override;
    void getQuickCursor() override;

    std::vector<std::string> calls() const;
    std::vector<unsigned char> lastPrivilegeData() const;

private:
    void add(std::string s);
    mutable std::mutex mu_;
    std::vector<std::string> calls_;
    std::vector<unsigned char> privilegeData_;
    HostSink* previous_ = nullptr;
};
