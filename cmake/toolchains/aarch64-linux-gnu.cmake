# Cross build for 64-bit ARM Linux (Debian's arm64) on a Debian machine of
# another architecture, with Debian's own means: the cross compiler of
# crossbuild-essential-arm64, the arm64 libraries installed beside the build
# machine's (multiarch), and qemu's user-mode emulator to run what the build
# makes. scripts/install-packages.sh --arm64 installs them all.
#
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Every aarch64 processor has FMA, and GCC fuses a multiply and an add into
# one wherever it can. Not here: parameter ranges, state values and the
# framework's arithmetic must give the same bits as on x86-64 (an LV2
# default of 3.6e-07 dB instead of 0, a preset whose values round to other
# steps). The engine's sample loop fuses them (engine/dsp/CMakeLists.txt),
# as its AVX2 build does.
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)
set(CMAKE_STRIP /usr/bin/aarch64-linux-gnu-strip CACHE FILEPATH "")
# The arm64 .pc files, not the build machine's.
set(PKG_CONFIG_EXECUTABLE /usr/bin/aarch64-linux-gnu-pkg-config CACHE FILEPATH "")

# binfmt_misc may not be set up (it is not in containers), so an aarch64
# program is always started through the emulator. Its loader and libraries
# are the arm64 ones multiarch installs (libc6:arm64 and the rest, in
# /lib/aarch64-linux-gnu and /usr/lib/aarch64-linux-gnu), as on an arm64
# machine: hence the root as the emulator's prefix. The cross compiler's own
# tree (/usr/aarch64-linux-gnu) holds a loader of an older C library build,
# which with the multiarch C library loops forever in the first
# pthread_create. CMake puts this in front of tests and of custom commands
# that run a target built here.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static -L /)

# The framework's CMake package is the build machine's: its CMake code is the
# same for every architecture, its code generator (juceaide) has to run on the
# build machine, and the bundle folder's architecture name comes from a test
# compile with the cross compiler. (Debian's arm64 copy of the package cannot
# be installed beside the amd64 one: both need the WebKitGTK headers, which
# are not multiarch.) CMakeLists.txt builds the LV2 helper, which loads the
# plug-in module, for the target machine.
set(JUCE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")
