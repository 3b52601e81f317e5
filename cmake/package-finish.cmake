# Run by CPack in the staging tree before it packs it.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)
# As dh_strip does: symbols and the .comment and .note sections go.
execute_process(COMMAND ${CPACK_VORNA_STRIP} --remove-section=.comment --remove-section=.note
  ${root}/bin/vorna COMMAND_ERROR_IS_FATAL ANY)
# -n: no name or time stamp, so that the package is the same from one build to the next.
file(GLOB_RECURSE pages ${root}/share/man/*)
foreach(f ${pages} ${root}/share/doc/vorna/changelog)
  execute_process(COMMAND gzip -9nf ${f} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The tags left, each with its reason.
file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_VORNA_SOURCE_DIR}/dist/lintian-overrides ${root}/share/lintian/overrides/vorna)
# Whatever the umask of the checkout (0664 for a user with a group of one's own).
file(CHMOD ${root}/share/lintian/overrides/vorna PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
