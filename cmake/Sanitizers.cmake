# Sanitized builds of the tests. Every target, the framework's modules
# included, is compiled with the sanitizer, so one build of the shared code
# serves every test binary (scripts/sanitized-tests.sh,
# scripts/thread-sanitized-tests.sh).
#
# address: AddressSanitizer with LeakSanitizer and UndefinedBehaviorSanitizer,
#   stopping at the first finding. With clang also float-cast-overflow (the
#   engine turns doubles into integer tape positions) and libFuzzer's
#   coverage, so the fuzz targets (tests/fuzz) link against this same build.
# thread: ThreadSanitizer, for the tests that run threads.
set(VARNELLE_SANITIZER "" CACHE STRING "Empty, address or thread")
set(VARNELLE_FUZZ OFF)

if(VARNELLE_SANITIZER STREQUAL "address")
    set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        list(APPEND sanitizer_flags -fsanitize=float-cast-overflow)
        set(VARNELLE_FUZZ ON)
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
    set(sanitizer_runtime_name libclang_rt.asan-x86_64.so)
elseif(VARNELLE_SANITIZER STREQUAL "thread")
    set(sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
    set(sanitizer_runtime_name libclang_rt.tsan-x86_64.so)
elseif(VARNELLE_SANITIZER)
    message(FATAL_ERROR "VARNELLE_SANITIZER is address, thread or empty, not ${VARNELLE_SANITIZER}")
endif()

if(VARNELLE_SANITIZER)
    add_compile_options(${sanitizer_flags})
    add_link_options(${sanitizer_flags})
    # Tests that replace the global allocator skip themselves: the
    # sanitizer's own allocator has to stay in place.
    add_compile_definitions(VARNELLE_SANITIZED=1)

    # The framework's prebuilt LV2 helper is not sanitized, yet it loads the
    # sanitized plug-in module to write the bundle's description: it runs with
    # the sanitizer's runtime preloaded (and without leak checks, as it is
    # the framework's own program).
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "Sanitized builds use clang: CXX=clang++ CC=clang")
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${sanitizer_runtime_name}
        OUTPUT_VARIABLE sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_target_property(framework_lv2_helper juce::juce_lv2_helper LOCATION)
    set(VARNELLE_LV2_HELPER ${CMAKE_BINARY_DIR}/juce_lv2_helper_sanitized.sh)
    file(WRITE ${VARNELLE_LV2_HELPER}
"#!/bin/sh
LD_PRELOAD=${sanitizer_runtime} ASAN_OPTIONS=detect_leaks=0 exec ${framework_lv2_helper} \"$@\"
")
    file(CHMOD ${VARNELLE_LV2_HELPER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
