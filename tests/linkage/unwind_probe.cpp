// A shared library linked as the JNI library is (C++ runtime inside, glibc
// references wrapped): an exception thrown and caught inside it must find
// its unwind tables through the wrapped object lookup.
#include <stdexcept>
#include <string>

namespace {

[[gnu::noinline]] int Deep(int n) {
    if (n == 0) throw std::runtime_error("from the bottom");
    return Deep(n - 1) + 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int movani_unwind_probe(int depth) {
    try {
        return Deep(depth);
    } catch (const std::runtime_error& e) {
        return static_cast<int>(std::string(e.what()).size());
    }
}
