# The same bytes from any build: every artefact (the binaries, the man page,
# the Debian packages, the ZIP and tar.gz archives) is made from what is
# committed, never from where, when or by whom the tree was built.
#
# kortab_source_date_epoch(VARIABLE SOURCE_DIR): VARIABLE = the time, in seconds
# since 1970, that every artefact carries: SOURCE_DATE_EPOCH when it is set,
# else the last commit's time, else (a tree without its history) the date of
# the top entry of debian/changelog. Usable from cmake -P scripts.
function(kortab_source_date_epoch variable source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch STREQUAL "")
    if(NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds")
    endif()
    set(${variable} "${epoch}" PARENT_SCOPE)
    return()
  endif()
  find_program(KORTAB_GIT git)
  if(KORTAB_GIT)
    execute_process(COMMAND "${KORTAB_GIT}" -C "${source_dir}" log -1 --format=%ct
                    RESULT_VARIABLE code OUTPUT_VARIABLE epoch ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(code EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(${variable} "${epoch}" PARENT_SCOPE)
      return()
    endif()
  endif()
  file(STRINGS "${source_dir}/debian/changelog" trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  if(trailer MATCHES ">  (.+)$")
    execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s
                    RESULT_VARIABLE code OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(code EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(${variable} "${epoch}" PARENT_SCOPE)
      return()
    endif()
  endif()
  message(FATAL_ERROR "No time for the artefacts: set SOURCE_DATE_EPOCH, build from a git "
                      "clone, or give debian/changelog its dated trailer line")
endfunction()

# What follows is for the project itself, not for the scripts.
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

kortab_source_date_epoch(KORTAB_SOURCE_DATE_EPOCH "${PROJECT_SOURCE_DIR}")
# A new commit moves the time: configure again when HEAD moves.
execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" rev-parse --absolute-git-dir
                RESULT_VARIABLE code OUTPUT_VARIABLE git_dir ERROR_QUIET
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(code EQUAL 0 AND EXISTS "${git_dir}/logs/HEAD")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
endif()
message(STATUS "Time of the artefacts: ${KORTAB_SOURCE_DATE_EPOCH} (SOURCE_DATE_EPOCH)")
# What carries the time depends on this file, which changes only with it.
set(KORTAB_SOURCE_DATE_EPOCH_FILE "${PROJECT_BINARY_DIR}/source-date-epoch.txt")
file(CONFIGURE OUTPUT "${KORTAB_SOURCE_DATE_EPOCH_FILE}" CONTENT "${KORTAB_SOURCE_DATE_EPOCH}\n")

# No folder's path in a binary: the debug information, the build ID computed
# over it and every __FILE__ name the sources and the build folder as "." and
# "build". GCC, MinGW's GCC and Clang all take the option; the build folder's
# map is given last, which GCC tries first, and Clang tries the longer path
# first, so a build folder inside the sources is mapped as itself.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# A program in the build tree finds the library there by a path relative to
# itself, which installing removes: the build folder's path is not even left
# behind in the program's string table.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# The time that the linker writes into a Windows binary's header is
# SOURCE_DATE_EPOCH's, which it reads from its environment.
if(WIN32)
  foreach(language C CXX)
    set(CMAKE_${language}_LINKER_LAUNCHER
        "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${KORTAB_SOURCE_DATE_EPOCH}")
  endforeach()
endif()

# The folders that installing makes have the same modes under any umask (the
# files' modes are given where they are installed).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
