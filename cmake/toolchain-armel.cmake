# ARMv5TE EABI, soft float: Debian's armel port, the closest to the GP2X's ARM920T.
set(VORNA_ARM_TRIPLE arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux.cmake)
