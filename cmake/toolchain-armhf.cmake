# ARMv7 EABI, hard float: Debian's armhf port, for newer ARM handhelds.
set(VORNA_ARM_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux.cmake)
