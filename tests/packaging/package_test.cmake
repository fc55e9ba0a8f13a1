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
    include/kortab.h README.md LICENSE ${cmake_package} ${KORTAB_BINDING_SOURCES})
  run("unpacking the ZIP" "${CMAKE_COMMAND}" -E chdir "${unpacked}" "${CMAKE_COMMAND}" -E tar xf "${zip}")
  set(tree "${unpacked}/${top}")
  set(license "${tree}/LICENSE")

  # The 32-bit binaries name their architecture in their description.
  set(description_end "")
  if(WINDOWS_SYSTEM_NAME STREQUAL "win32")
    set(description_end " \\(32-bit x86\\)")
  endif()
  foreach(binary kortab.dll kortab.exe)
    expect_stripped("${tree}/bin/${binary}")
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
    share/doc/kortab/README.md share/doc/kortab/LICENSE)
  set(tarball "${WORK_DIR}/${top}.tar.gz")
  expect_listing("${tarball}" "${top}/" ${linux_files})

  run("unpacking the tarball" "${CMAKE_COMMAND}" -E chdir "${unpacked}" "${CMAKE_COMMAND}" -E tar xf "${tarball}")
  set(tree "${unpacked}/${top}")
  set(license "${tree}/share/doc/kortab/LICENSE")
  foreach(link libkortab.so libkortab.so.${major})
    if(NOT IS_SYMLINK "${tree}/${LIBDIR}/${link}")
      message(FATAL_ERROR "${LIBDIR}/${link} is not a symbolic link")
    endif()
  endforeach()
  expect_stripped("${tree}/bin/kortab")
  expect_stripped("${tree}/${LIBDIR}/libkortab.so.${VERSION}")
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
