// The host of the session tests: every callback recorded as a line of text,
// a real lock as the frame monitor, and a failure when a callback comes while
// the monitor is held (no host call may happen under it).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/SessionHost.h"

// `owner_` names the thread that holds `monitor_`, which lets lockFrame() and add() tell a call by
// the holder from one by another thread. The lines have their own mutex, so recording them never
// needs the monitor.
class FakeSessionHost : public SessionHost {
public:
    // `keep`: keep the lines (a long stress run only counts them).
    explicit FakeSessionHost(bool keep = true) : keep_(keep) {}

    void changeResolution(int w, int h) override { add("changeResolution " + Join({w, h})); }
    void addClipBounds(int x, int y, int w, int h) override { add("addClipBounds " + Join({x, y, w, h})); }
    void errorHandler(int code) override { add("errorHandler " + Join({code})); }
    void privilegeCtrl(int type, int status, const unsigned char*) override {
        add("privilegeCtrl " + Join({type, status}));
    }
    void setNormalStart(int value) override { add("setNormalStart " + Join({value})); }
    void setViewerConfig(int id, const unsigned char* c) override {
        // Reads four bytes, so `c` must point to at least that many.
        add("setViewerConfig " + Join({id, c[0], c[1], c[2], c[3]}));
    }
    void getScreenUILangConf(int a, int b) override {
        // Raised before the line is added: a thread that sees the flag may not find the line in
        // calls() yet.
        languageAnswered = true;
        add("getScreenUILangConf " + Join({a, b}));
    }
    void getQuickCursorUpdate() override { add("getQuickCursorUpdate"); }
    void genKeyEvent(int down) override { add("genKeyEvent " + Join({down})); }

    void lockFrame() override {
        // Only this thread stores its own id, so the comparison holds without a lock. Locking a
        // std::mutex again from its owner is undefined, hence the reported failure and the early
        // return.
        if (owner_.load() == std::this_thread::get_id()) {
            ADD_FAILURE() << "the frame monitor is not taken twice";
            return;
        }
        monitor_.lock();
        // Set only once the mutex is held; before that, the id may still be another holder's.
        owner_ = std::this_thread::get_id();
        ++locks;
    }
    void unlockFrame() override {
        // Cleared before the unlock: afterwards the store could wipe the id of the next holder.
        owner_ = std::thread::id();
        monitor_.unlock();
    }

    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(callsLock_);
        return calls_;
    }
    // Drops the lines only; `count`, `locks` and `languageAnswered` keep their values.
    void clear() {
        std::lock_guard<std::mutex> guard(callsLock_);
        calls_.clear();
    }

    std::atomic<int> locks{0};
    std::atomic<long> count{0};
    std::atomic<bool> languageAnswered{false};

private:
    static std::string Join(std::initializer_list<int> v) {
        std::string s;
        // The separator goes before each number but the first: {3, 4} gives "3 4".
        for (int i : v) s += (s.empty() ? "" : " ") + std::to_string(i);
        return s;
    }
    void add(std::string s) {
        if (owner_.load() == std::this_thread::get_id()) ADD_FAILURE() << "host called under the frame monitor: " << s;
        // Counted before the `keep_` test, so a run that drops its lines still has the total.
        ++count;
        if (!keep_) return;
        std::lock_guard<std::mutex> guard(callsLock_);
        calls_.push_back(std::move(s));
    }

    const bool keep_;
    std::mutex monitor_;
    std::atomic<std::thread::id> owner_{};
    mutable std::mutex callsLock_;
    std::vector<std::string> calls_;
};
