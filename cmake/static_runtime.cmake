# The Linux libraries carry the C++ runtime inside, as the DLLs do, so that
# they need nothing past the C library. References of the runtime to glibc
# symbols newer than 2.17 are wrapped onto src/platform/glibc/GlibcBaseline.cpp;
# unused runtime sections go, and their references with them.
# Sanitizer and fuzzing builds keep the shared runtime their own runtimes expect.
function(movani_static_runtime target)
  if(WIN32 OR APPLE OR MOVANI_SANITIZE OR MOVANI_FUZZ)
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/glibc/GlibcBaseline.cpp)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections
    -Wl,--wrap=pthread_once -Wl,--wrap=__pthread_key_create -Wl,--wrap=__libc_single_threaded
    -Wl,--wrap=_dl_find_object)
endfunction()
