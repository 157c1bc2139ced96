// The calls the core makes into the native layer (which turns them into host
// callbacks or library state). The native layer installs its sink; tests
// install one that records; with none installed the calls do nothing.
#pragma once

class HostSink {
public:
    virtual ~HostSink() = default;
    virtual void storeViewerConfig(int id, const unsigned char* config) = 0;
    virtual void privilegeControl(int ctrlType, int ctrlStatus, const unsigned char* data) = 0;
    virtual void SetThreadNormaleStart(int value) = 0;
    virtual void getScreenUILangConfig(int first, int second) = 0;
    virtual void getQuickCursor() = 0;
};

// Installs `sink` (not owned; null removes it) and returns the one it replaced.
HostSink* SetHostSink(HostSink* sink);

// While it lives, the calls made on this thread go to `sink` instead of the
// installed one: a session routes its callbacks to its own host this way.
class ScopedHostSink {
public:
    explicit ScopedHostSink(HostSink* sink);
    ~ScopedHostSink();
    ScopedHostSink(const ScopedHostSink&) = delete;
    ScopedHostSink& operator=(const ScopedHostSink&) = delete;

private:
    HostSink* previous_;
};

void storeViewerConfig(int id, unsigned char* config);
void privilegeControl(int ctrlType, int ctrlStatus, unsigned char* data);
void SetThreadNormaleStart(int value);
void getScreenUILangConfig(int first, int second);
void getQuickCursor();
