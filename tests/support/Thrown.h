// The ErrMsg a call throws, or code 0 "nothing thrown" when it returns.
#pragma once
#include <utility>

#include "common/ErrMsg.h"

template <typename F>
ErrMsg Thrown(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const ErrMsg& e) {
        return e;
    }
    return ErrMsg(0, "nothing thrown");
}
