# The Debian package: `cpack` in a build folder makes vorna_VERSION_ARCH.deb
# from the install rules, for the architecture the folder was built for.
set(VORNA_VERSION 0.1.0)

install(FILES README.md dist/copyright DESTINATION share/doc/vorna)
install(FILES dist/changelog DESTINATION share/doc/vorna)
install(FILES dist/bashrc DESTINATION share/doc/vorna/examples)
# What the README links and names, at the same paths beside it.
install(DIRECTORY docs/ DESTINATION share/doc/vorna/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorna)
set(CPACK_PACKAGE_VERSION ${VORNA_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorna developers <vorna@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text terminal for GP2X-class ARM handhelds")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vorna runs bash on a 23x53 pseudo-terminal and draws what it writes in a"
  "6x10 font on a 320x240 SDL 1.2 screen, made for GP2X-class ARM Linux"
  "handhelds with a pad and buttons but no keyboard."
  "The buttons send cursor keys, tab, space, backspace and return; a selector"
  "on the bottom line composes any other byte in five halvings."
  "On a desktop it opens a 320x240 window; a USB gamepad stands in for the"
  "buttons."
  "The package holds the program, its terminfo entry (TERM=vorna), the manual"
  "page and a sample .bashrc.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# CPack asks dpkg for the architecture, which is the build machine's; a
# cross build names its own. The Depends are written out because
# dpkg-shlibdeps cannot see the ARM libraries, which live only in the
# sysroot. Classic SDL 1.2 is libsdl1.2debian; sdl12-compat's drop-in is
# libsdl1.2-compat-shim (which also provides libsdl1.2debian).
set(VORNA_DEPENDS "libc6 (>= 2.34), libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat-shim, libstdc++6 (>= 5)")
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "arm-linux-gnueabihf")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  elseif(CMAKE_LIBRARY_ARCHITECTURE MATCHES "^arm-linux-(gnu|musl)eabi$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armel)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
  # ARM code unwinds through libgcc_s.
  string(APPEND VORNA_DEPENDS ", libgcc-s1 (>= 3.5)")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${VORNA_DEPENDS})

# The staging tree is finished as Debian's helpers would: the program
# stripped, the manual page and the changelog compressed.
set(CPACK_VORNA_STRIP ${CMAKE_STRIP})
set(CPACK_VORNA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-finish.cmake)

include(CPack)
