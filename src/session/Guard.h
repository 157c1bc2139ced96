// The one place where a failure stops: an ErrMsg, or anything else thrown
// below, becomes the operation's failure value, after `onError` has seen an
// ErrMsg (to print its line or tell the host). Nothing leaves a guarded call.
#pragma once
#include <utility>

#include "common/ErrMsg.h"

namespace session {

struct IgnoreError {
    void operator()(const ErrMsg&) const {}
};

template <typename R, typename Body, typename OnError = IgnoreError>
R Guarded(R failed, Body&& body, OnError&& onError = OnError{}) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const ErrMsg& e) {
        try {
            onError(e);
        } catch (...) {
        }
    } catch (...) {
    }
    return failed;
}

template <typename Body, typename OnError = IgnoreError>
void GuardedVoid(Body&& body, OnError&& onError = OnError{}) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const ErrMsg& e) {
        try {
            onError(e);
        } catch (...) {
        }
    } catch (...) {
    }
}

// Prints a caught failure the way the natives do: the line, then a flush.
void PrintError(const char* format, const ErrMsg& e);

}  // namespace session
