# Makes the build's archives with CPack and checks that each one holds exactly
# the files that a user is promised, with the build's version where a file
# carries one. Run with cmake -P:
#   BUILD_DIR WORK_DIR VERSION CONFIG (the build type, lower case) LIBDIR
#   CPACK  the cpack program
#   OBJDUMP                 the binaries' sections and symbols; on Linux the soname
#   WINDOWS=ON WINDOWS_SYSTEM_NAME RC_COMPILER
#                           the cross build: the ZIP kortab-VERSION-WINDOWS_SYSTEM_NAME.zip,
#                           and the binaries' VERSIONINFO read back with windres
cmake_minimum_required(VERSION 3.21)

include("${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake")

string(REPLACE "." "\\." version_pattern "${VERSION}")
string(REPLACE "." ";" version_parts "${VERSION}")
list(GET version_parts 0 major)
list(GET version_parts 1 minor)
list(GET version_parts 2 patch)
set(cmake_package
  ${LIBDIR}/cmake/kortab/kortabConfig.cmake
  ${LIBDIR}/cmake/kortab/kortabConfigVersion.cmake
  ${LIBDIR}/cmake/kortab/kortabTargets.cmake
  ${LIBDIR}/cmake/kortab/kortabTargets-${CONFIG}.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
run("cpack" "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}")
set(unpacked "${WORK_DIR}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")

if(WINDOWS)
  set(top "kortab-${VERSION}-${WINDOWS_SYSTEM_NAME}")
  set(zip "${WORK_DIR}/${top}.zip")
  include("${CMAKE_CURRENT_LIST_DIR}/../../bindings/sources.cmake")
  list(TRANSFORM KORTAB_BINDING_SOURCES PREPEND bindings/)
  expect_listing("${zip}" "${top}/"
    bin/kortab.dll bin/kortab.exe ${LIBDIR}/libkortab.dll.a ${LIBDIR}/kortab.lib ${LIBDIR}/kortab.def
    include/kortab.h README.md LICENSE THIRD-PARTY-NOTICES CHANGELOG.md ${cmake_package}
    ${KORTAB_BINDING_SOURCES})
  # The debug files unpack beside the binaries they belong to.
  set(debug_zip "${WORK_DIR}/${top}-dbg.zip")
  expect_listing("${debug_zip}" "${top}/" bin/kortab.dll.debug bin/kortab.exe.debug)
  run("unpacking the ZIP" "${CMAKE_COMMAND}" -E chdir "${unpacked}" "${CMAKE_COMMAND}" -E tar xf "${zip}")
  set(tree "${unpacked}/${top}")
  set(license "${tree}/LICENSE")
  set(notices "${tree}/THIRD-PARTY-NOTICES")
  set(changelog CHANGELOG.md)
  set(notice_titles "CLI11" "nlohmann/json" "MinGW-w64 runtime" "GCC runtime libraries")
  # The stripped binaries, hardened, before the debug files join them.
  foreach(binary kortab.dll kortab.exe)
    expect_stripped("${tree}/bin/${binary}")
  endforeach()
  set(debug_tree "${WORK_DIR}/debug-unpacked")
  file(MAKE_DIRECTORY "${debug_tree}")
  run("unpacking the debug ZIP" "${CMAKE_COMMAND}" -E chdir "${debug_tree}" "${CMAKE_COMMAND}" -E tar xf
      "${debug_zip}")
  foreach(binary kortab.dll kortab.exe)
    set(debug_file "${debug_tree}/${top}/bin/${binary}.debug")
    run("checking the hardening of ${binary}" "${CMAKE_COMMAND}" "-DBINARY=${tree}/bin/${binary}"
        "-DOBJDUMP=${OBJDUMP}" "-DSYMBOLS=${debug_file}" "-DDEBUG_FILE=${debug_file}"
        "-DIMAGE_VERSION=${major}.${minor}" -P "${CMAKE_CURRENT_LIST_DIR}/../checks/check_hardening.cmake")
    message(STATUS "${run_output}")
    run("reading the sections of ${binary}" "${OBJDUMP}" -h "${tree}/bin/${binary}")
    if(NOT run_output MATCHES "\\.gnu_debuglink")
      message(FATAL_ERROR "${binary} does not name its debug file")
    endif()
  endforeach()

  # A crash address in the stripped DLL reads as its function's name once
  # the debug file lies beside it: addr2line follows the .gnu_debuglink.
  set(symbolized "${WORK_DIR}/symbolized")
  file(MAKE_DIRECTORY "${symbolized}")
  file(COPY "${tree}/bin/kortab.dll" "${debug_tree}/${top}/bin/kortab.dll.debug" DESTINATION "${symbolized}")
  run("reading the DLL's exports" "${OBJDUMP}" -p "${symbolized}/kortab.dll")
  if(NOT run_output MATCHES "ImageBase[ \t]+([0-9a-fA-F]+)")
    message(FATAL_ERROR "no ImageBase in kortab.dll")
  endif()
  set(image_base "${CMAKE_MATCH_1}")
  # The Export Address Table's entry of ordinal 3.
  if(NOT run_output MATCHES "\n[ \t]+\\[ *2\\] \\+base\\[ *3\\] ([0-9a-fA-F]+) Export RVA")
    message(FATAL_ERROR "no export address for ordinal 3 in kortab.dll:\n${run_output}")
  endif()
  math(EXPR address "0x${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  run("resolving ${address} in the stripped DLL" "${ADDR2LINE}" -f -e "${symbolized}/kortab.dll" "${address}")
  # (On x86 the symbol carries its stdcall decoration.)
  if(NOT run_output MATCHES "^KORTAB_LectureLibelle(@[0-9]+)?\n[^\n]*src/api/queries\\.cpp:[0-9]+")
    message(FATAL_ERROR "addr2line does not resolve ${address} to KORTAB_LectureLibelle in "
                        "src/api/queries.cpp through kortab.dll.debug:\n${run_output}")
  endif()
  message(STATUS "the stripped DLL's ${address}: ${run_output}")

  # The 32-bit binaries name their architecture in their description.
  set(description_end "")
  if(WINDOWS_SYSTEM_NAME STREQUAL "win32")
    set(description_end " \\(32-bit x86\\)")
  endif()
  foreach(binary kortab.dll kortab.exe)
    # windres reads the resource back out of the binary as resource-script text.
    run("reading the resources of ${binary}" "${RC_COMPILER}" -i "${tree}/bin/${binary}" -O rc)
    file(WRITE "${WORK_DIR}/${binary}.rc" "${run_output}")
    string(REPLACE "." "\\." name_pattern "${binary}")
    expect_text("${WORK_DIR}/${binary}.rc"
      "VERSIONINFO"
      "FILEVERSION ${major}, ${minor}, ${patch}, 0\n"
      "PRODUCTVERSION ${major}, ${minor}, ${patch}, 0\n"
      "VALUE \"FileVersion\", \"${version_pattern}\""
      "VALUE \"ProductVersion\", \"${version_pattern}\""
      "VALUE \"OriginalFilename\", \"${name_pattern}\""
      "VALUE \"ProductName\", \"kortab\""
      "VALUE \"FileDescription\", \"[^\"]+${description_end}\""
      "VALUE \"LegalCopyright\", \"Copyright \\(c\\) 2026 The kortab developers\"")
  endforeach()
else()
  set(top "kortab-${VERSION}-Linux")
  set(linux_files
    bin/kortab include/kortab.h
    ${LIBDIR}/libkortab.so ${LIBDIR}/libkortab.so.${major} ${LIBDIR}/libkortab.so.${VERSION}
    ${LIBDIR}/pkgconfig/kortab.pc ${cmake_package}
    share/man/man1/kortab.1.gz share/bash-completion/completions/kortab
    share/doc/kortab/README.md share/doc/kortab/LICENSE share/doc/kortab/THIRD-PARTY-NOTICES
    share/doc/kortab/CHANGELOG.md)
  set(tarball "${WORK_DIR}/${top}.tar.gz")
  expect_listing("${tarball}" "${top}/" ${linux_files})

  run("unpacking the tarball" "${CMAKE_COMMAND}" -E chdir "${unpacked}" "${CMAKE_COMMAND}" -E tar xf "${tarball}")
  set(tree "${unpacked}/${top}")
  set(license "${tree}/share/doc/kortab/LICENSE")
  set(notices "${tree}/share/doc/kortab/THIRD-PARTY-NOTICES")
  set(changelog share/doc/kortab/CHANGELOG.md)
  set(notice_titles "CLI11" "nlohmann/json")
  foreach(link libkortab.so libkortab.so.${major})
    if(NOT IS_SYMLINK "${tree}/${LIBDIR}/${link}")
      message(FATAL_ERROR "${LIBDIR}/${link} is not a symbolic link")
    endif()
  endforeach()
  expect_stripped("${tree}/bin/kortab")
  expect_stripped("${tree}/${LIBDIR}/libkortab.so.${VERSION}")
  # The client makes checked copies; the library, none that fortifying can check.
  foreach(binary "bin/kortab;-DFORTIFY=ON" "${LIBDIR}/libkortab.so.${VERSION}")
    list(POP_FRONT binary path)
    run("checking the hardening of ${path}" "${CMAKE_COMMAND}" "-DBINARY=${tree}/${path}"
        "-DOBJDUMP=${OBJDUMP}" ${binary} -P "${CMAKE_CURRENT_LIST_DIR}/../checks/check_hardening.cmake")
    message(STATUS "${run_output}")
  endforeach()
  run("reading the library's soname" "${OBJDUMP}" -p "${tree}/${LIBDIR}/libkortab.so.${VERSION}")
  if(NOT run_output MATCHES "SONAME +libkortab\\.so\\.${major}\n")
    message(FATAL_ERROR "libkortab.so.${VERSION} has no soname libkortab.so.${major}:\n${run_output}")
  endif()
  expect_text("${tree}/${LIBDIR}/pkgconfig/kortab.pc" "\nVersion: ${version_pattern}\n")

  # The client runs from the unpacked tree wherever it lies.
  run("the unpacked client" "${tree}/bin/kortab" --version)
  if(NOT run_output STREQUAL "kortab ${VERSION}\n")
    message(FATAL_ERROR "the unpacked client says '${run_output}', expected kortab ${VERSION}")
  endif()
endif()

expect_text("${tree}/${LIBDIR}/cmake/kortab/kortabConfigVersion.cmake"
  "set\\(PACKAGE_VERSION \"${version_pattern}\"\\)")
expect_text("${license}" "^MIT License\n\nCopyright \\(c\\) 2026 The kortab developers\n")
# The notices name every component with its version and licence, and quote
# its terms.
foreach(title IN LISTS notice_titles)
  expect_text("${notices}" "\n- [^\n]*${title}[^\n]* [0-9]+\\.[0-9]+[^\n]*\n  licence: [A-Za-z]"
    "\n=+\n[^\n]*${title}[^\n]*: /usr/share/doc/[^\n]*/copyright\n=+\n\n")
endforeach()
expect_text("${tree}/${changelog}" "^# Changelog\n")

# Each archive's SBOM, beside it (the -dbg ZIP's too).
set(archives "${WORK_DIR}/${top}.zip" "${WORK_DIR}/${top}-dbg.zip")
if(NOT WINDOWS)
  set(archives "${WORK_DIR}/${top}.tar.gz")
endif()
foreach(archive IN LISTS archives)
  string(REGEX REPLACE "(\\.zip|\\.tar\\.gz)$" ".spdx.json" sbom "${archive}")
  run("checking the SBOM of ${archive}" /usr/bin/python3 "${CMAKE_CURRENT_LIST_DIR}/sbom_check.py"
      "${sbom}" "${archive}" "${notices}" --forbid "${BUILD_DIR}" --forbid "${SOURCE_DIR}")
  message(STATUS "${run_output}")
endforeach()
