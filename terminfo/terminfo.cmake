# The vorna terminfo entry, compiled into the build tree so that tests and
# users can select it with TERMINFO_DIRS before anything is installed.
find_program(TIC_EXECUTABLE tic REQUIRED)
set(VORNA_TERMINFO_DIR ${CMAKE_BINARY_DIR}/terminfo)
set(VORNA_TERMINFO_SRC ${CMAKE_CURRENT_LIST_DIR}/vorna.src)
# -x keeps the AX extension (SGR 39/49 give the start-up colours).
add_custom_command(
  OUTPUT ${VORNA_TERMINFO_DIR}/v/vorna
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VORNA_TERMINFO_DIR}
  COMMAND ${TIC_EXECUTABLE} -x -o ${VORNA_TERMINFO_DIR} ${VORNA_TERMINFO_SRC}
  DEPENDS ${VORNA_TERMINFO_SRC}
  COMMENT "Compiling the vorna terminfo entry"
  VERBATIM)
add_custom_target(vorna_terminfo ALL DEPENDS ${VORNA_TERMINFO_DIR}/v/vorna)
install(DIRECTORY ${VORNA_TERMINFO_DIR}/ DESTINATION share/terminfo)
