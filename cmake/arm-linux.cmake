# Cross-compiles for 32-bit ARM Linux with Debian's cross toolchain
# VORNA_ARM_TRIPLE-g++. SDL and the libraries it needs at run time come from
# Debian packages unpacked into VORNA_SYSROOT (tools/cross-build.sh makes it);
# GoogleTest comes from the multiarch package libgtest-dev:ARCH on the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER ${VORNA_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VORNA_ARM_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VORNA_ARM_TRIPLE})

if(NOT VORNA_SYSROOT)
  message(FATAL_ERROR "Set VORNA_SYSROOT to the folder holding the unpacked ARM SDL packages")
endif()
# try_compile projects read this file again and need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORNA_SYSROOT)

# The sysroot comes first so that its SDL wins; "/" finds the multiarch gtest.
set(CMAKE_FIND_ROOT_PATH ${VORNA_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libSDL's own dependencies live only in the sysroot; the linker must see them.
foreach(dir lib/${VORNA_ARM_TRIPLE} usr/lib/${VORNA_ARM_TRIPLE} usr/lib/${VORNA_ARM_TRIPLE}/pulseaudio)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${VORNA_SYSROOT}/${dir}")
endforeach()

# ctest runs the ARM test programs through user-mode emulation, whose -L
# finds the sysroot's libraries. A build RPATH into the sysroot would be
# blanked at install, its string left in .dynstr, as long as the clone's path.
set(CMAKE_SKIP_BUILD_RPATH ON)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${VORNA_SYSROOT})
