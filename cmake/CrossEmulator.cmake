# A cross build's programs run on the build machine only through the emulator
# its toolchain file names (CMAKE_CROSSCOMPILING_EMULATOR). CMake puts it in
# front of tests and custom commands that name a target; a program started
# by another program (a test's child process, help2man) needs a wrapper:
#
#   varnelle_emulated_program(OUT NAME TARGET)
#
# writes ${CMAKE_BINARY_DIR}/emulated/NAME, a script that runs TARGET's
# executable through the emulator with the arguments it was given, and sets
# OUT to its path. In a native build OUT is the executable itself.
function(varnelle_emulated_program out name target)
    if(NOT CMAKE_CROSSCOMPILING)
        set(${out} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
        return()
    endif()
    set(emulator "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        string(APPEND emulator "'${word}' ")
    endforeach()
    set(wrapper ${CMAKE_BINARY_DIR}/emulated/${name})
    file(GENERATE OUTPUT ${wrapper}
        CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(${out} ${wrapper} PARENT_SCOPE)
endfunction()

# The Debian architecture the build is for (amd64, arm64): the package's
# architecture and the cross build's test names.
execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -q DEB_HOST_ARCH
    OUTPUT_VARIABLE VARNELLE_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
