/*
 * Forwards each free function to the sink that Sink() picks for the calling thread, and drops the
 * call when neither the thread's own sink nor the process-wide one is set.
 */
#include "common/HostCalls.h"

#include <atomic>

namespace {
std::atomic<HostSink*> g_sink{nullptr};
thread_local HostSink* t_sink = nullptr;

HostSink* Sink() { return t_sink != nullptr ? t_sink : g_sink.load(); }
}  // namespace

HostSink* SetHostSink(HostSink* sink) { return g_sink.exchange(sink); }

// Saving the previous pointer lets scopes nest, provided they end in reverse order on the thread
// that opened them.
ScopedHostSink::ScopedHostSink(HostSink* sink) : previous_(t_sink) { t_sink = sink; }

ScopedHostSink::~ScopedHostSink() { t_sink = previous_; }

void storeViewerConfig(int id, unsigned char* config) {
    if (HostSink* s = Sink()) s->storeViewerConfig(id, config);
}

void privilegeControl(int ctrlType, int ctrlStatus, unsigned char* data) {
    if (HostSink* s = Sink()) s->privilegeControl(ctrlType, ctrlStatus, data);
}

void SetThreadNormaleStart(int value) {
    if (HostSink* s = Sink()) s->SetThreadNormaleStart(value);
}

void getScreenUILangConfig(int first, int second) {
    if (HostSink* s = Sink()) s->getScreenUILangConfig(first, second);
}

void getQuickCursor() {
    if (HostSink* s = Sink()) s->getQuickCursor();
}
