// The stream's write lock: a default (non-recursive) pthread mutex on Linux,
// a critical section on Windows.
#pragma once
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace platform {

class Mutex {
public:
    Mutex() {
#ifdef _WIN32
        InitializeCriticalSection(&cs_);
#else
        pthread_mutex_init(&m_, nullptr);
#endif
    }
    // The stream that owns it outlives every sender (they hold it alive).
    ~Mutex() {
#ifdef _WIN32
        DeleteCriticalSection(&cs_);
#else
        pthread_mutex_destroy(&m_);
#endif
    }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() {
#ifdef _WIN32
        EnterCriticalSection(&cs_);
#else
        pthread_mutex_lock(&m_);
#endif
    }
    void unlock() {
#ifdef _WIN32
        LeaveCriticalSection(&cs_);
#else
        pthread_mutex_unlock(&m_);
#endif
    }

private:
#ifdef _WIN32
    CRITICAL_SECTION cs_;
#else
    pthread_mutex_t m_;
#endif
};

}  // namespace platform
