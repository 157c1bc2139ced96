// The shared library links the C++ runtime statically, and the runtime's
// objects were built against this machine's glibc: left alone they would ask
// for symbols first versioned after 2.17 (pthread_once and
// __pthread_key_create moved into libc at 2.34, __libc_single_threaded is
// 2.32, _dl_find_object 2.35), and the library would not load on an older
// C library. The link wraps those references (cmake/static_runtime.cmake)
// and they land here: the first two on their original versions, the flag
// as "threads may be running" (always true inside a JVM), and the object
// lookup of the unwinder through dl_iterate_phdr, which every glibc has.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#define MOVANI_GLIBC_BASE "GLIBC_2.2.5"
#elif defined(__i386__)
#define MOVANI_GLIBC_BASE "GLIBC_2.0"
#elif defined(__aarch64__)
#define MOVANI_GLIBC_BASE "GLIBC_2.17"
#endif

#ifdef MOVANI_GLIBC_BASE
extern "C" {

int movani_pthread_once(pthread_once_t* once, void (*init)());
int movani_pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
__asm__(".symver movani_pthread_once, pthread_once@" MOVANI_GLIBC_BASE);
__asm__(".symver movani_pthread_key_create, __pthread_key_create@" MOVANI_GLIBC_BASE);

__attribute__((visibility("hidden"))) int __wrap_pthread_once(pthread_once_t* once, void (*init)()) {
    return movani_pthread_once(once, init);
}

__attribute__((visibility("hidden"))) int __wrap___pthread_key_create(pthread_key_t* key,
                                                                      void (*destructor)(void*)) {
    return movani_pthread_key_create(key, destructor);
}

__attribute__((visibility("hidden"))) char __wrap___libc_single_threaded = 0;

#ifdef DLFO_STRUCT_HAS_EH_DBASE
namespace {

struct Search {
    uintptr_t pc;
    dl_find_object* out;
    bool found;
};

int Visit(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<Search*>(data);
    const ElfW(Phdr)* ehFrame = nullptr;
    const ElfW(Phdr)* dynamic = nullptr;
    bool inside = false;
    uintptr_t start = UINTPTR_MAX, end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD) {
            const uintptr_t from = info->dlpi_addr + p.p_vaddr, to = from + p.p_memsz;
            if (from < start) start = from;
            if (to > end) end = to;
            if (s->pc >= from && s->pc < to) inside = true;
        } else if (p.p_type == PT_GNU_EH_FRAME) {
            ehFrame = &p;
        } else if (p.p_type == PT_DYNAMIC) {
            dynamic = &p;
        }
    }
    if (!inside) return 0;
    std::memset(s->out, 0, sizeof *s->out);
    s->out->dlfo_map_start = reinterpret_cast<void*>(start);
    s->out->dlfo_map_end = reinterpret_cast<void*>(end);
    if (ehFrame != nullptr) s->out->dlfo_eh_frame = reinterpret_cast<void*>(info->dlpi_addr + ehFrame->p_vaddr);
#if DLFO_STRUCT_HAS_EH_DBASE
    // The data base of i386 unwind tables: the object's GOT, which the
    // dynamic loader has relocated in place.
    if (dynamic != nullptr) {
        for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + dynamic->p_vaddr); d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_PLTGOT) {
                s->out->dlfo_eh_dbase = reinterpret_cast<void*>(d->d_un.d_ptr);
                break;
            }
    }
#else
    (void)dynamic;
#endif
    s->found = true;
    return 1;
}

}  // namespace

__attribute__((visibility("hidden"))) int __wrap__dl_find_object(void* pc, dl_find_object* result) {
    Search s{reinterpret_cast<uintptr_t>(pc), result, false};
    dl_iterate_phdr(Visit, &s);
    return s.found ? 0 : -1;
}
#endif

}  // extern "C"
#endif
