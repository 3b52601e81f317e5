# Static ARM programs on musl and a static SDL 1.2, made by toolchain/build.sh:
#   cmake -DCMAKE_TOOLCHAIN_FILE=toolchain/static.cmake -DVORNA_TOOLCHAIN=DIR/ARCH ...
# VORNA_TOOLCHAIN is build.sh's folder for one ABI (armel or armhf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

if(NOT VORNA_TOOLCHAIN)
  message(FATAL_ERROR "Set VORNA_TOOLCHAIN to toolchain/build.sh's folder for the ABI (build-toolchain/armel, say)")
endif()
# try_compile projects read this file again and need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORNA_TOOLCHAIN)

include(${VORNA_TOOLCHAIN}/abi.cmake)
set(CMAKE_C_COMPILER ${VORNA_TOOLCHAIN}/bin/cc)
set(CMAKE_CXX_COMPILER ${VORNA_TOOLCHAIN}/bin/c++)

# Each program's link map beside it, PROGRAM.map: which objects of libstdc++,
# libsupc++ and libgcc got in (toolchain/check-link-map.sh).
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> -Wl,-Map=<TARGET>.map <LINK_LIBRARIES>")

# SDL is found only in the toolchain's folder: no Debian library can slip in.
set(CMAKE_FIND_ROOT_PATH ${VORNA_TOOLCHAIN}/sdl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and the proofs run the programs under user-mode emulation; a static
# program needs no library folder.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
