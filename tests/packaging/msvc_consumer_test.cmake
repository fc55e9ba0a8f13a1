# Builds tests/consumer/consumer_msvc.c as an MSVC user does, against the
# unpacked ZIP: compiled by clang-cl in MSVC mode with no system headers,
# linked by lld-link against lib/kortab.lib and nothing of MinGW's, then run
# beside bin/kortab.dll. It is linked and run a second time against the import
# library that lib /def makes from the ZIP's lib/kortab.def (lld-link /def with
# no objects, which does what lib /def does). Last, the project in
# tests/consumer/msvc finds the package through find_package(kortab) with
# clang-cl as its compiler, must be given lib/kortab.lib, and its program runs.
# Run with cmake -P:
#   TREE           the unpacked ZIP (kortab-VERSION-win64 or -win32)
#   WORK_DIR CONSUMER_DIR
#   CLANG_CL LLD_LINK DLLTOOL LLVM_RC LLVM_MT GENERATOR MAKE_PROGRAM
#   MACHINE        x64 or x86 (lld-link's /machine)
#   EMULATOR       runs a Windows program (Wine)
cmake_minimum_required(VERSION 3.21)

include("${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake")

# The three KERNEL32 functions the consumer calls, as an import library of
# their own: there is no Windows SDK here. On x86 their names carry the
# stdcall decoration that the consumer's references have.
if(MACHINE STREQUAL "x64")
  set(target x86_64-pc-windows-msvc)
  set(dlltool_machine i386:x86-64)
  set(kernel32_exports GetStdHandle WriteFile ExitProcess)
  set(kill_at "")
elseif(MACHINE STREQUAL "x86")
  set(target i686-pc-windows-msvc)
  set(dlltool_machine i386)
  set(kernel32_exports GetStdHandle@4 WriteFile@20 ExitProcess@4)
  set(kill_at -k)
else()
  message(FATAL_ERROR "msvc_consumer_test: no MSVC target for machine '${MACHINE}'")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

list(JOIN kernel32_exports "\n    " kernel32_lines)
file(WRITE "${WORK_DIR}/kernel32.def" "LIBRARY KERNEL32.dll\nEXPORTS\n    ${kernel32_lines}\n")
run("making kernel32.lib" "${DLLTOOL}" -m ${dlltool_machine} ${kill_at}
    -d "${WORK_DIR}/kernel32.def" -l "${WORK_DIR}/kernel32.lib")

# /X: no standard include folders, so only kortab.h and the compiler's own
# headers (stdint.h) are seen.
run("compiling the consumer with clang-cl" "${CLANG_CL}" --target=${target} /nologo /c /X
    /W4 /WX /GS- /O2 "/I${TREE}/include" "/Fo${WORK_DIR}/consumer_msvc.obj"
    -- "${CONSUMER_DIR}/consumer_msvc.c")
# lib /def:kortab.def /machine:MACHINE, as the README tells an MSVC user.
file(MAKE_DIRECTORY "${WORK_DIR}/from_def")
run("making an import library from lib/kortab.def" "${LLD_LINK}" /nologo /machine:${MACHINE}
    "/def:${TREE}/lib/kortab.def" "/out:${WORK_DIR}/from_def/kortab.dll")

string(CONCAT expected
  "msvc: Version : 01.07 - 06/11/2001, 29 tables\n"
  "msvc: G05 13 rows\n"
  "msvc: G05 Da = Assistant \n"
  "msvc: G01 row 2 = 02 Carte de professionnel en formation\n"
  "msvc: converted Carte\n")

foreach(import_library "${TREE}/lib/kortab.lib" "${WORK_DIR}/from_def/kortab.lib")
  run("linking the consumer against ${import_library}" "${LLD_LINK}" /nologo /machine:${MACHINE}
      /subsystem:console /entry:Start /nodefaultlib "${WORK_DIR}/consumer_msvc.obj"
      "${import_library}" "${WORK_DIR}/kernel32.lib" "/out:${WORK_DIR}/consumer_msvc.exe")
  file(COPY "${TREE}/bin/kortab.dll" DESTINATION "${WORK_DIR}")
  expect_output("${expected}" "${WORK_DIR}/consumer_msvc.exe")
endforeach()

# The CMake package, as an MSVC user's project finds it.
set(project_build "${WORK_DIR}/find_package")
run("configuring the MSVC-style find_package consumer" "${CMAKE_COMMAND}"
    -S "${CONSUMER_DIR}/msvc" -B "${project_build}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" -DCMAKE_SYSTEM_NAME=Windows
    "-DCMAKE_C_COMPILER=${CLANG_CL}" "-DCMAKE_C_COMPILER_TARGET=${target}"
    "-DCMAKE_LINKER=${LLD_LINK}" "-DCMAKE_RC_COMPILER=${LLVM_RC}" "-DCMAKE_MT=${LLVM_MT}"
    # No SDK: the compiler's check would link against its libraries.
    -DCMAKE_C_COMPILER_WORKS=ON "-DCMAKE_C_STANDARD_LIBRARIES=" -DCMAKE_BUILD_TYPE=Release
    "-Dkortab_DIR=${TREE}/lib/cmake/kortab" "-DKERNEL32_LIB=${WORK_DIR}/kernel32.lib")
if(NOT run_output MATCHES "kortab::kortab import library: ([^\n]*)\n")
  message(FATAL_ERROR "the consumer does not say which import library it links:\n${run_output}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" linked)
file(REAL_PATH "${TREE}/lib/kortab.lib" expected_library)
if(NOT linked STREQUAL expected_library)
  message(FATAL_ERROR "find_package gives an MSVC consumer ${linked}, not lib/kortab.lib")
endif()
run("building the MSVC-style find_package consumer" "${CMAKE_COMMAND}" --build "${project_build}")
file(COPY "${TREE}/bin/kortab.dll" DESTINATION "${project_build}")
expect_output("${expected}" "${project_build}/consumer_msvc.exe")
