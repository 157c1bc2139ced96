// Loads the probe library as the JVM loads ours, and has it throw and catch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#ifndef MOVANI_UNWIND_PROBE
#error "MOVANI_UNWIND_PROBE names the probe library"
#endif

TEST(StaticRuntime, AnExceptionInsideTheLibraryIsCaughtThere) {
    void* lib = dlopen(MOVANI_UNWIND_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto probe = reinterpret_cast<int (*)(int)>(dlsym(lib, "movani_unwind_probe"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(20), 15);  // strlen("from the bottom")
    EXPECT_EQ(probe(0), 15);
    dlclose(lib);
}
