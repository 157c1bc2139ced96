// The protocol interface the rest of the library talks to; it holds all protocol state.
#pragma once
#include <cstdint>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "net/NtwStream.h"

class RMMouse;
class RMKeyboard;
class RMScreen;
class RMPrivilege;

struct RMConnInfo_t {
    char ip[52];
    int32_t port;
};

struct Userinfo_t {
    unsigned char userName[24];
    unsigned char passwd[24];
    char reason[64];
};

class RMProtocol {
public:
    RMProtocol() = default;
    virtual ~RMProtocol() = default;
    RMProtocol(const RMProtocol&) = delete;
    RMProtocol& operator=(const RMProtocol&) = delete;

    virtual bool InitHandShake(RMConnInfo_t) { return true; }
    virtual bool Authenticate(Userinfo_t) { return true; }
    virtual int ProtocolHandler() { return 0; }
    virtual bool ProcAlive(bool) { return true; }
    virtual bool ProcSetScreenUI(int, int) { return true; }
    virtual int ProcGetScreenUI() { return 0; }
    virtual bool ProcQos(int, int, int) { return true; }
    virtual void SetFWProtocol(unsigned char) {}

    // Replaces the stream (the old one is freed). Safe against
    // ShutdownStream on another thread; nothing else may use the stream then.
    void SetStream(NtwStream* s) {
        std::lock_guard<std::mutex> guard(streamLock_);
        delete stream;
        stream = s;
        if (stream != nullptr && closing_) stream->StreamShutdown();
    }
    // Wakes whatever waits on the stream, now and for a stream set later:
    // the connection is going away.
    void ShutdownStream() {
        std::lock_guard<std::mutex> guard(streamLock_);
        closing_ = true;
        if (stream != nullptr) stream->StreamShutdown();
    }

    NtwStream* stream = nullptr;
    uint32_t recordFlags = 0;
    FILE* recordFile = nullptr;
    int32_t sourceMode = 0;
    FILE* replayFile = nullptr;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    // Written by the frame thread, read by host threads sending message 61.
    std::atomic<uint8_t> fwProtocol{0};
    // Client messages beyond the login may go out. A session keeps it off
    // until its login has completed and after it closes; a protocol driven
    // on its own has it on.
    std::atomic<bool> online{true};
    RMMouse* mouse = nullptr;
    RMKeyboard* keyboard = nullptr;
    RMScreen* screen = nullptr;
    RMPrivilege* privilege = nullptr;

private:
    std::mutex streamLock_;
    bool closing_ = false;
};
