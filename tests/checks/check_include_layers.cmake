# Fails when a file includes a header that its folder may not use. The
# library's folders under src/ run one way:
#   maintenance -> api, dictionary -> integrity -> platform
# (api itself uses dictionary); each may include its own headers, the public
# header and the folders listed for it here. Above them stand:
#   tools/  the client, which meets the core only through the query logic
#           (api/store_queries.h) and the maintainer's features (maintenance/);
#   bench/, fuzz/  the benchmarks and fuzz targets, which use the whole core,
#           the tests' support and fake platform, and headers beside them.
#   cmake -DROOT=. -P check_include_layers.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# What each folder may include besides kortab.h: a folder (any header in it)
# or one header.
set(allowed_src/platform platform)
set(allowed_src/integrity integrity platform)
set(allowed_src/dictionary dictionary integrity platform)
set(allowed_src/api api dictionary integrity platform)
set(allowed_src/maintenance maintenance api dictionary integrity platform)
set(allowed_tools kortab api/store_queries.h maintenance)
set(allowed_bench api dictionary integrity maintenance platform support fakes)
set(allowed_fuzz api dictionary integrity maintenance platform support fakes)
# Folders whose files may include a header beside them by its name alone.
set(local_headers bench fuzz)

set(failures "")
foreach(folder src/platform src/integrity src/dictionary src/api src/maintenance tools bench fuzz)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.c"
       "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${ROOT}/${file}" includes REGEX "^#include \"")
    get_filename_component(file_folder "${ROOT}/${file}" DIRECTORY)
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(included STREQUAL "kortab.h")
        continue()
      endif()
      set(allowed FALSE)
      if(NOT included MATCHES "/")
        if(folder IN_LIST local_headers AND EXISTS "${file_folder}/${included}")
          set(allowed TRUE)
        endif()
      else()
        foreach(entry IN LISTS allowed_${folder})
          string(FIND "${included}" "${entry}/" at)
          if(included STREQUAL entry OR at EQUAL 0)
            set(allowed TRUE)
          endif()
        endforeach()
      endif()
      if(NOT allowed)
        list(APPEND failures "${file} includes \"${included}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " failure_text)
  message(FATAL_ERROR "includes against the folders' order:\n  ${failure_text}")
endif()
message(STATUS "every include under ${ROOT} runs maintenance -> api, dictionary -> integrity -> platform, "
               "and the client meets the core through api/store_queries.h and maintenance/ alone")
