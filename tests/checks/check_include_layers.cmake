# Fails when a file reaches a header that its folder may not use, by its own
# includes or through the headers it includes, however deep. The library's
# folders under src/ run one way:
#   maintenance -> api, dictionary -> integrity -> platform
# (api itself uses dictionary); each may reach its own headers, the public
# header and the folders listed for it here. Above them stand:
#   tools/  the client, which meets the core only through the maintainer's
#           features (maintenance/), whose headers the client reaches give
#           it everything in maintenance's own types;
#   bench/, fuzz/  the benchmarks and fuzz targets, which use the whole core,
#           the tests' support and fake platform, and headers beside them.
#   cmake -DROOT=. -P check_include_layers.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# What each folder may reach besides kortab.h: a folder (any header in it)
# or one header.
set(allowed_src/platform platform)
set(allowed_src/integrity integrity platform)
set(allowed_src/dictionary dictionary integrity platform)
set(allowed_src/api api dictionary integrity platform)
set(allowed_src/maintenance maintenance api dictionary integrity platform)
set(allowed_tools kortab maintenance)
set(allowed_bench api dictionary integrity maintenance platform support fakes)
set(allowed_fuzz api dictionary integrity maintenance platform support fakes)
# Folders whose files may include a header beside them by its name alone.
set(local_headers bench fuzz)
# Where an include "folder/name.h" is found.
set(include_roots "${ROOT}/src" "${ROOT}/tools" "${ROOT}/tests" "${ROOT}/include")

# The quoted includes of a file, in order.
function(quoted_includes path out)
  file(STRINGS "${path}" lines REGEX "^#include \"")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The file that an include names, seen from `from_folder`; empty when it is
# not in the tree.
function(resolve_include name from_folder folder out)
  set(found "")
  if(NOT name MATCHES "/")
    if(folder IN_LIST local_headers AND EXISTS "${from_folder}/${name}")
      set(found "${from_folder}/${name}")
    endif()
  else()
    foreach(root IN LISTS include_roots)
      if(NOT found AND EXISTS "${root}/${name}")
        set(found "${root}/${name}")
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(is_allowed name folder from_folder out)
  set(allowed FALSE)
  if(name STREQUAL "kortab.h")
    set(allowed TRUE)
  elseif(NOT name MATCHES "/")
    if(folder IN_LIST local_headers AND EXISTS "${from_folder}/${name}")
      set(allowed TRUE)
    endif()
  else()
    foreach(entry IN LISTS allowed_${folder})
      string(FIND "${name}" "${entry}/" at)
      if(name STREQUAL entry OR at EQUAL 0)
        set(allowed TRUE)
      endif()
    endforeach()
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(folder src/platform src/integrity src/dictionary src/api src/maintenance tools bench fuzz)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.c"
       "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    # A walk through every header the file reaches. Each entry of the queue is
    # an include, the folder of the file that made it, and the header it came
    # through ("" for the file's own).
    get_filename_component(file_folder "${ROOT}/${file}" DIRECTORY)
    quoted_includes("${ROOT}/${file}" names)
    set(queue "")
    foreach(name IN LISTS names)
      list(APPEND queue "${name}|${file_folder}|")
    endforeach()
    set(seen "")
    while(queue)
      list(POP_FRONT queue entry)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 name)
      list(GET parts 1 from_folder)
      list(LENGTH parts part_count)
      set(through "")
      if(part_count GREATER 2)
        list(GET parts 2 through)
      endif()
      if(name IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${name}")
      is_allowed("${name}" "${folder}" "${from_folder}" allowed)
      if(NOT allowed)
        if(through STREQUAL "")
          list(APPEND failures "${file} includes \"${name}\"")
        else()
          list(APPEND failures "${file} reaches \"${name}\" through \"${through}\"")
        endif()
        continue()
      endif()
      resolve_include("${name}" "${from_folder}" "${folder}" header)
      if(header STREQUAL "")
        continue()
      endif()
      get_filename_component(header_folder "${header}" DIRECTORY)
      quoted_includes("${header}" deeper)
      # A leak is named by the first header of the file's own that leads to it.
      set(via "${through}")
      if(via STREQUAL "")
        set(via "${name}")
      endif()
      foreach(next IN LISTS deeper)
        list(APPEND queue "${next}|${header_folder}|${via}")
      endforeach()
    endwhile()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " failure_text)
  message(FATAL_ERROR "includes against the folders' order:\n  ${failure_text}")
endif()
message(STATUS "every include under ${ROOT}, followed through every header, runs maintenance -> api, "
               "dictionary -> integrity -> platform, and the client meets the core through maintenance/ alone")
