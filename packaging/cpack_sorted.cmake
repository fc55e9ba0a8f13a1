# Run by cpack after it has made the archives (CPACK_POST_BUILD_SCRIPTS): each
# one is made again from the same installed tree with its members in the
# order of their names (CPack takes them in the order the file system lists
# them), owned by root, dated SOURCE_DATE_EPOCH (which cpack_options.cmake
# sets) and with the modes that cpack_staging.cmake gave them. Each archive
# gets its SBOM beside it (packaging/sbom.cmake).
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

# archive_tree(TREE ARCHIVE): ARCHIVE (.zip or .tar.gz) made from the folder
# TREE, its members those of TREE's name and below, sorted and dated.
function(archive_tree tree archive)
  get_filename_component(top "${tree}" NAME)
  get_filename_component(parent "${tree}" DIRECTORY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${parent}" "${tree}/*")
  list(APPEND entries "${top}")
  list(SORT entries)
  execute_process(COMMAND touch -h -d "@${epoch}" ${entries} WORKING_DIRECTORY "${parent}"
                  RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "cannot date the files of ${tree}")
  endif()
  list(JOIN entries "\n" list_text)
  file(WRITE "${parent}/${top}.members" "${list_text}\n")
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
endfunction()

include("${CPACK_KORTAB_SOURCE_DIR}/packaging/sbom.cmake")
# sbom(ARCHIVE NAME): NAME.spdx.json beside the archives, its SBOM.
function(sbom archive name)
  string(REGEX REPLACE "(\\.zip|\\.tar\\.gz)$" "" base "${name}")
  kortab_sbom("${archive}" "${CPACK_PACKAGE_DIRECTORY}/${base}.spdx.json" "${CPACK_PACKAGE_VERSION}"
              "${epoch}" "${CPACK_KORTAB_SBOM_COMPONENTS}" all)
endfunction()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  archive_tree("${CPACK_TEMPORARY_DIRECTORY}" "${archive}")
  get_filename_component(name "${archive}" NAME)
  sbom("${archive}" "${name}")
  # The debug files of a Windows build (cpack_windows_binaries.cmake), in
  # NAME-dbg.zip beside the NAME.zip that cpack writes to its package
  # folder, under the same top folder so that they unpack beside the
  # binaries.
  set(debug_tree "${CPACK_TEMPORARY_DIRECTORY}-dbg")
  if(IS_DIRECTORY "${debug_tree}")
    get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
    get_filename_component(name "${archive}" NAME)
    string(REGEX REPLACE "\\.zip$" "-dbg.zip" name "${name}")
    archive_tree("${debug_tree}/${top}" "${CPACK_PACKAGE_DIRECTORY}/${name}")
    sbom("${CPACK_PACKAGE_DIRECTORY}/${name}" "${name}")
  endif()
endforeach()
