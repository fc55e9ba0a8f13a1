# Installs the build into a fresh prefix and uses it as a client would: the
# project in tests/consumer through find_package, the installed client, and on
# Linux the C program built with pkg-config alone. Run with cmake -P:
#   BUILD_DIR WORK_DIR CONSUMER_DIR VERSION LIBDIR GENERATOR [MAKE_PROGRAM]
#   C_COMPILER CXX_COMPILER     native build
#   TOOLCHAIN_FILE EMULATOR     Windows cross build (programs run through EMULATOR)
#   PKG_CONFIG                  native build: also build with pkg-config
#   DEB_DIR                     system build: instead of installing, extract the
#                               Debian packages libkortab1 and libkortab-dev from
#                               DEB_DIR into a scratch root, and reach its /usr
#                               through PKG_CONFIG_SYSROOT_DIR
cmake_minimum_required(VERSION 3.21)

include("${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake")

set(consumer_build "${WORK_DIR}/consumer")
file(REMOVE_RECURSE "${WORK_DIR}")
if(DEB_DIR)
  set(root "${WORK_DIR}/root")
  set(prefix "${root}/usr")
  file(MAKE_DIRECTORY "${root}")
  foreach(package libkortab1 libkortab-dev)
    file(GLOB deb "${DEB_DIR}/${package}_${VERSION}-*.deb")
    run("extracting ${package}" dpkg-deb -x "${deb}" "${root}")
  endforeach()
else()
  set(prefix "${WORK_DIR}/prefix")
  run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
endif()

set(configure "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${consumer_build}" -G "${GENERATOR}"
    -DCMAKE_BUILD_TYPE=Release "-DKORTAB_EXPECTED_VERSION=${VERSION}")
if(MAKE_PROGRAM)
  list(APPEND configure "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
if(TOOLCHAIN_FILE)
  # The toolchain confines find_package to the MinGW sysroot: name the
  # package's folder directly, as a cross-compiling user does.
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}"
       "-Dkortab_DIR=${prefix}/${LIBDIR}/cmake/kortab")
  set(exe ".exe")
else()
  list(APPEND configure "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
       "-DCMAKE_PREFIX_PATH=${prefix}")
  set(exe "")
endif()
run("configuring the consumer" ${configure})
run("building the consumer" "${CMAKE_COMMAND}" --build "${consumer_build}")

set(c_expected "c: Version : 01.07 - 06/11/2001, 29 tables\nc: G01 01 = Carte de professionnel (22)\n")
expect_output("${c_expected}" "${consumer_build}/consumer_c${exe}")
expect_output("c++: G01 row 2 = 02 Carte de professionnel en formation\nc++: converted Carte\n"
              "${consumer_build}/consumer_cpp${exe}")
if(NOT DEB_DIR)
  # The installed client runs from the prefix and tells the build's version.
  expect_output("kortab ${VERSION}\n" "${prefix}/bin/kortab${exe}" --version)
endif()

if(PKG_CONFIG)
  if(DEB_DIR)
    # As a cross or staged build sees the packages: kortab.pc names /usr, and
    # pkg-config puts the root in front of every folder.
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "${root}")
    set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/${LIBDIR}/pkgconfig")
  else()
    set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
  endif()
  execute_process(COMMAND "${PKG_CONFIG}" --modversion kortab
                  RESULT_VARIABLE code OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT code EQUAL 0 OR NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config gives kortab version '${pc_version}', expected ${VERSION}")
  endif()
  execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs kortab
                  RESULT_VARIABLE code OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs kortab failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(pc_program "${WORK_DIR}/consumer_c_pkgconfig")
  run("building the consumer with pkg-config"
      "${C_COMPILER}" -std=c11 -Wall -Wextra -pedantic -Werror
      "${CONSUMER_DIR}/consumer.c" -o "${pc_program}" ${flags})
  # Without the library's folder on the loader's path the program cannot start:
  # the prefix is not a system folder and pkg-config gives no rpath.
  set(run_environment "LD_LIBRARY_PATH=${prefix}/${LIBDIR}")
  expect_output("${c_expected}" "${pc_program}")
endif()
