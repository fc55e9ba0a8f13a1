# Fails when a file under src/ includes a header of a folder that stands above
# its own. Each folder may include its own headers, the public header and the
# folders listed for it here, which run one way:
#   maintenance -> api, dictionary -> integrity -> platform
# (api itself uses dictionary).
#   cmake -DSOURCE_DIR=src -P check_include_layers.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(allowed_platform platform)
set(allowed_integrity integrity platform)
set(allowed_dictionary dictionary integrity platform)
set(allowed_api api dictionary integrity platform)
set(allowed_maintenance maintenance api dictionary integrity platform)

set(failures "")
foreach(folder platform integrity dictionary api maintenance)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(included STREQUAL "kortab.h")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" included_folder "${included}")
      if(NOT included MATCHES "/" OR NOT included_folder IN_LIST allowed_${folder})
        list(APPEND failures "${file} includes \"${included}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " failure_text)
  message(FATAL_ERROR "includes against the folders' order:\n  ${failure_text}")
endif()
message(STATUS "every include under ${SOURCE_DIR} runs maintenance -> api, dictionary -> integrity -> platform")
