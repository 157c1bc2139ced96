#include "common/HostCalls.h"

#include <atomic>

namespace {
std::atomic<HostSink*> g_sink{nullptr};
}

HostSink* SetHostSink(HostSink* sink) { return g_sink.exchange(sink); }

void storeViewerConfig(int id, unsigned char* config) {
    if (HostSink* s = g_sink.load()) s->storeViewerConfig(id, config);
}

void privilegeControl(int ctrlType, int ctrlStatus, unsigned char* data) {
    if (HostSink* s = g_sink.load()) s->privilegeControl(ctrlType, ctrlStatus, data);
}

void SetThreadNormaleStart(int value) {
    if (HostSink* s = g_sink.load()) s->SetThreadNormaleStart(value);
}

void getScreenUILangConfig(int first, int second) {
    if (HostSink* s = g_sink.load()) s->getScreenUILangConfig(first, second);
}

void getQuickCursor() {
    if (HostSink* s = g_sink.load()) s->getQuickCursor();
}
