# Makes the Debian packages of a system build and checks each one: exactly the
# files of its part of the split, in the multiarch folder, stripped, with the
# debug information in NAME-dbgsym; the control files Debian asks for and no
# maintainer scripts; the symbols file
# against the library's real exports; the client run from the packages; and
# lintian, which must report no error and no warning that is not overridden.
# Run with cmake -P:
#   the arguments of packaging/debian/build_packages.cmake but WORK_DIR and OUTPUT_DIR
#   WORK_DIR  scratch folder; the packages are left in WORK_DIR/packages
#   CONFIG    the build type, lower case
#   OBJDUMP LINTIAN
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake")

set(full_version "${VERSION}-${REVISION}")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(packages "${WORK_DIR}/packages")
file(REMOVE_RECURSE "${WORK_DIR}")
set(builder_args "")
foreach(variable BUILD_DIR SOURCE_DIR VERSION REVISION LIBDIR STRIP OBJCOPY READELF SOURCE_DATE_EPOCH
                 COMPONENTS)
  list(APPEND builder_args "-D${variable}=${${variable}}")
endforeach()
run("making the packages" "${CMAKE_COMMAND}" ${builder_args}
    -DWORK_DIR=${WORK_DIR}/staging -DOUTPUT_DIR=${packages}
    -P "${SOURCE_DIR}/packaging/debian/build_packages.cmake")

run("asking dpkg for the architecture" dpkg-architecture -qDEB_HOST_ARCH)
string(STRIP "${run_output}" arch)
run("asking dpkg for the multiarch folder" dpkg-architecture -qDEB_HOST_MULTIARCH)
string(STRIP "${run_output}" multiarch)
if(NOT LIBDIR STREQUAL "lib/${multiarch}")
  message(FATAL_ERROR "the system build installs the library in ${LIBDIR}, not lib/${multiarch}")
endif()

# What each package holds besides its copyright, changelog and lintian overrides.
set(library_files usr/${LIBDIR}/libkortab.so.${major} usr/${LIBDIR}/libkortab.so.${VERSION})
set(library_control control md5sums shlibs symbols triggers)
set(dev_files
  usr/include/kortab.h usr/${LIBDIR}/libkortab.so usr/${LIBDIR}/pkgconfig/kortab.pc
  usr/${LIBDIR}/cmake/kortab/kortabConfig.cmake usr/${LIBDIR}/cmake/kortab/kortabConfigVersion.cmake
  usr/${LIBDIR}/cmake/kortab/kortabTargets.cmake
  usr/${LIBDIR}/cmake/kortab/kortabTargets-${CONFIG}.cmake)
set(dev_control control md5sums)
set(client_files
  usr/bin/kortab usr/share/man/man1/kortab.1.gz usr/share/bash-completion/completions/kortab
  usr/share/doc/kortab/THIRD-PARTY-NOTICES)
set(client_control control md5sums)

# check_package(NAME KIND): the .deb of NAME holds exactly KIND's files and
# control files; it is extracted into WORK_DIR/root, where the packages
# together make one system, and lintian passes it.
function(check_package name kind)
  set(deb "${packages}/${name}_${full_version}_${arch}.deb")
  if(NOT EXISTS "${deb}")
    message(FATAL_ERROR "no ${name}_${full_version}_${arch}.deb was made")
  endif()
  foreach(part fsys ctrl)
    execute_process(COMMAND dpkg-deb --${part}-tarfile "${deb}"
                    OUTPUT_FILE "${WORK_DIR}/${name}.${part}.tar" RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "dpkg-deb cannot read ${deb}")
    endif()
  endforeach()
  if(kind STREQUAL "debug")
    # An automatic debug package's documentation is its package's.
    expect_listing("${WORK_DIR}/${name}.fsys.tar" "./" ${debug_files} usr/share/doc/${name})
  else()
    expect_listing("${WORK_DIR}/${name}.fsys.tar" "./" ${${kind}_files}
      usr/share/doc/${name}/copyright usr/share/doc/${name}/changelog.Debian.gz
      usr/share/doc/${name}/changelog.gz usr/share/lintian/overrides/${name})
  endif()
  expect_listing("${WORK_DIR}/${name}.ctrl.tar" "./" ${${kind}_control})
  run("extracting ${name}" dpkg-deb -x "${deb}" "${WORK_DIR}/root")
  run("lintian on ${name}" "${LINTIAN}" --fail-on error,warning --display-info "${deb}")
  message(STATUS "lintian on ${name}: no error, no warning\n${run_output}")
  # Its SBOM, beside it; the client's lists what the notices list.
  # (kortab is extracted before kortab-dbgsym is checked.)
  set(notices "")
  if(name MATCHES "^kortab(-dbgsym)?$")
    set(notices "${WORK_DIR}/root/usr/share/doc/kortab/THIRD-PARTY-NOTICES")
  endif()
  run("checking the SBOM of ${name}" /usr/bin/python3 "${CMAKE_CURRENT_LIST_DIR}/sbom_check.py"
      "${packages}/${name}_${full_version}_${arch}.spdx.json" "${deb}" ${notices}
      --forbid "${BUILD_DIR}" --forbid "${SOURCE_DIR}")
  message(STATUS "${run_output}")
endfunction()

check_package(libkortab${major} library)
check_package(libkortab-dev dev)
check_package(kortab client)

# The kortab package owns the empty coffre folder, 0755 root:root.
run("listing kortab's folders" "${CMAKE_COMMAND}" -E tar tvf "${WORK_DIR}/kortab.fsys.tar")
if(NOT run_output MATCHES "drwxr-xr-x +0 +root +root +0 [^\n]* \\./var/lib/velmora/qem/coffre/(\n|$)")
  message(FATAL_ERROR "the kortab package does not own ./var/lib/velmora/qem/coffre/ as drwxr-xr-x root/root:\n"
                      "${run_output}")
endif()
file(GLOB coffre_content "${WORK_DIR}/root/var/lib/velmora/qem/coffre/*")
if(coffre_content)
  message(FATAL_ERROR "the kortab package puts files in the coffre folder: ${coffre_content}")
endif()
set(root "${WORK_DIR}/root")

# Each binary's debug information is in NAME-dbgsym, under the build ID that
# the stripped binary carries, and the binary names its debug file.
set(debug_control control md5sums)
foreach(pair "libkortab${major};usr/${LIBDIR}/libkortab.so.${VERSION}" "kortab;usr/bin/kortab")
  list(GET pair 0 package)
  list(GET pair 1 binary)
  run("reading the build ID of ${binary}" "${READELF}" -n "${root}/${binary}")
  if(NOT run_output MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${binary} has no build ID:\n${run_output}")
  endif()
  set(debug_file usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  set(debug_files ${debug_file})
  check_package(${package}-dbgsym debug)
  run("reading the sections of ${debug_file}" "${OBJDUMP}" -h "${root}/${debug_file}")
  if(NOT run_output MATCHES "\\.debug_info")
    message(FATAL_ERROR "${debug_file} holds no debug information:\n${run_output}")
  endif()
  run("reading the sections of ${binary}" "${OBJDUMP}" -h "${root}/${binary}")
  if(NOT run_output MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "${binary} does not name its debug file")
  endif()
endforeach()

expect_stripped("${root}/usr/bin/kortab")
expect_stripped("${root}/usr/${LIBDIR}/libkortab.so.${VERSION}")
# The packaged binaries are hardened, every one of the project's objects
# compiled with the protections (their debug files say so).
foreach(pair "usr/bin/kortab;-DFORTIFY=ON" "usr/${LIBDIR}/libkortab.so.${VERSION}")
  list(POP_FRONT pair binary)
  run("reading the build ID of ${binary}" "${READELF}" -n "${root}/${binary}")
  string(REGEX MATCH "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)" found "${run_output}")
  run("checking the hardening of ${binary}" "${CMAKE_COMMAND}" "-DBINARY=${root}/${binary}"
      "-DOBJDUMP=${OBJDUMP}" "-DDEBUG_FILE=${root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug"
      "-DREADELF=${READELF}" -DSTACK_CLASH=ON ${pair} -P "${CMAKE_CURRENT_LIST_DIR}/../checks/check_hardening.cmake")
  message(STATUS "${run_output}")
endforeach()
expect_text("${root}/usr/share/doc/kortab/copyright"
  "\nFiles: usr/bin/kortab\n[^\n]*\n[^\n]*University of Cincinnati[^\n]*\n[^\n]*Niels Lohmann\n"
  "License: Expat and BSD-3-clause\n" "\nLicense: BSD-3-clause\n Redistribution")
run("reading the upstream changelog" gzip -dc "${root}/usr/share/doc/libkortab-dev/changelog.gz")
if(NOT run_output MATCHES "^# Changelog\n")
  message(FATAL_ERROR "changelog.gz is not CHANGELOG.md:\n${run_output}")
endif()
expect_text("${root}/usr/${LIBDIR}/pkgconfig/kortab.pc" "^prefix=/usr\n")
expect_text("${root}/usr/share/doc/kortab/copyright"
  "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "\nLicense: Expat\n Permission is hereby granted")
run("reading the changelog" gzip -dc "${root}/usr/share/doc/kortab/changelog.Debian.gz")
if(NOT run_output MATCHES "^kortab \\(${full_version}\\) ")
  message(FATAL_ERROR "changelog.Debian.gz does not begin with version ${full_version}:\n${run_output}")
endif()

# The symbols file names exactly the library's exports: dpkg-gensymbols fails
# on any symbol gained or lost.
run("reading libkortab${major}'s control files" dpkg-deb -e
    "${packages}/libkortab${major}_${full_version}_${arch}.deb" "${WORK_DIR}/control")
run("comparing the symbols file with the library" dpkg-gensymbols -v${full_version}
    -plibkortab${major} "-P${root}" "-e${root}/usr/${LIBDIR}/libkortab.so.${VERSION}"
    "-I${WORK_DIR}/control/symbols" "-O${WORK_DIR}/symbols" -c4)

# The client from the packages, with no run-time search path of its own,
# finds the library where the system puts it.
run("reading the client's dynamic section" "${OBJDUMP}" -p "${root}/usr/bin/kortab")
if(run_output MATCHES "(RPATH|RUNPATH) +([^\n]*)")
  message(FATAL_ERROR "the packaged client carries a search path: ${CMAKE_MATCH_2}")
endif()
set(run_environment "LD_LIBRARY_PATH=${root}/usr/${LIBDIR}")
expect_output("kortab ${VERSION}\n" "${root}/usr/bin/kortab" --version)
