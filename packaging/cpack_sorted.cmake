# Run by cpack after it has made the archives (CPACK_POST_BUILD_SCRIPTS): each
# one is made again from the same installed tree with its members in the
# order of their names (CPack takes them in the order the file system lists
# them), owned by root, dated SOURCE_DATE_EPOCH (which cpack_options.cmake
# sets) and with the modes that cpack_staging.cmake gave them.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${parent}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(APPEND entries "${top}")
list(SORT entries)
execute_process(COMMAND touch -h -d "@${epoch}" ${entries} WORKING_DIRECTORY "${parent}"
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cannot date the files of ${CPACK_TEMPORARY_DIRECTORY}")
endif()
list(JOIN entries "\n" list_text)
file(WRITE "${parent}/${top}.members" "${list_text}\n")
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${archive}")
  if(archive MATCHES "\\.zip$")
    # Without extra fields (owners, times in UTC); the times in the entries
    # are local times, so the time zone is UTC's.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 zip -X -q -9 -@ "${archive}"
                    WORKING_DIRECTORY "${parent}" INPUT_FILE "${parent}/${top}.members"
                    RESULT_VARIABLE code ERROR_VARIABLE err)
  elseif(archive MATCHES "\\.tar\\.gz$")
    execute_process(COMMAND tar --no-recursion --owner=0 --group=0 --numeric-owner --format=gnu
                            -T "${top}.members" -cf -
                    COMMAND gzip -9 -n
                    WORKING_DIRECTORY "${parent}" OUTPUT_FILE "${archive}"
                    RESULTS_VARIABLE code ERROR_VARIABLE err)
    string(REPLACE ";" "" code "${code}")
    if(code STREQUAL "00")
      set(code 0)
    endif()
  else()
    message(FATAL_ERROR "cpack made ${archive}, which the build does not know how to sort")
  endif()
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "cannot make ${archive} again in order (${code}):\n${err}")
  endif()
endforeach()
