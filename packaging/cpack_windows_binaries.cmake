# Run by cpack on the tree it has installed from a Windows build, before it
# archives it (CPACK_PRE_BUILD_SCRIPTS, after cpack_staging.cmake): each .dll
# and .exe gives its debug information to bin/NAME.debug in the tree of the
# -dbg ZIP, a folder beside the installed one that cpack_sorted.cmake
# archives; it is then stripped, names its debug file in a .gnu_debuglink
# section (which gdb and addr2line follow to a NAME.debug beside the binary),
# and is signed by CPACK_KORTAB_SIGN_COMMAND when the build sets one
# (KORTAB_SIGN_COMMAND), with the binary's path as its last argument. The
# command replaces the file in place and must sign the same bytes the same
# way each time (a pinned signing time), or the ZIP is not reproducible.
include("${CPACK_KORTAB_SOURCE_DIR}/packaging/run_step.cmake")

get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
set(debug_tree "${CPACK_TEMPORARY_DIRECTORY}-dbg")
file(REMOVE_RECURSE "${debug_tree}")
file(GLOB binaries "${CPACK_TEMPORARY_DIRECTORY}/bin/*.dll" "${CPACK_TEMPORARY_DIRECTORY}/bin/*.exe")
if(NOT binaries)
  message(FATAL_ERROR "cpack_windows_binaries: no .dll or .exe in ${CPACK_TEMPORARY_DIRECTORY}/bin")
endif()
file(MAKE_DIRECTORY "${debug_tree}/${top}/bin")
foreach(binary IN LISTS binaries)
  get_filename_component(name "${binary}" NAME)
  set(debug_file "${debug_tree}/${top}/bin/${name}.debug")
  # Uncompressed: the ZIP compresses them, and binutils reads compressed
  # sections of PE files badly.
  run("keeping the debug information of ${name}" "${CPACK_KORTAB_OBJCOPY}" --only-keep-debug
      "${binary}" "${debug_file}")
  run("stripping ${name}" "${CPACK_KORTAB_STRIP}" --strip-all "${binary}")
  run("linking ${name} to its debug file" "${CPACK_KORTAB_OBJCOPY}"
      "--add-gnu-debuglink=${debug_file}" "${binary}")
  file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(CPACK_KORTAB_SIGN_COMMAND)
    run("signing ${name}" ${CPACK_KORTAB_SIGN_COMMAND} "${binary}")
  endif()
endforeach()
# The same folder modes as the installed tree's.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${debug_tree}/*")
foreach(entry IN LISTS folders ITEMS "${debug_tree}")
  if(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
