# Builds tests/consumer/consumer_msvc.c as an MSVC user does, against the
# unpacked ZIP: compiled by clang-cl in MSVC mode with no system headers,
# linked by lld-link against lib/kortab.lib and nothing of MinGW's, then run
# beside bin/kortab.dll. Run with cmake -P:
#   TREE           the unpacked ZIP (kortab-VERSION-win64)
#   WORK_DIR CONSUMER_DIR
#   CLANG_CL LLD_LINK DLLTOOL
#   MACHINE        x64 (lld-link's /machine)
#   EMULATOR       runs a Windows program (Wine)
cmake_minimum_required(VERSION 3.21)

include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

if(MACHINE STREQUAL "x64")
  set(target x86_64-pc-windows-msvc)
  set(dlltool_machine i386:x86-64)
else()
  message(FATAL_ERROR "msvc_consumer_test: no MSVC target for machine '${MACHINE}'")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The three KERNEL32 functions the consumer calls, as an import library of
# their own: there is no Windows SDK here.
file(WRITE "${WORK_DIR}/kernel32.def"
  "LIBRARY KERNEL32.dll\nEXPORTS\n    GetStdHandle\n    WriteFile\n    ExitProcess\n")
run("making kernel32.lib" "${DLLTOOL}" -m ${dlltool_machine} -d "${WORK_DIR}/kernel32.def"
    -l "${WORK_DIR}/kernel32.lib")

# /X: no standard include folders, so only kortab.h and the compiler's own
# headers (stdint.h) are seen.
run("compiling the consumer with clang-cl" "${CLANG_CL}" --target=${target} /nologo /c /X
    /W4 /WX /GS- /O2 "/I${TREE}/include" "/Fo${WORK_DIR}/consumer_msvc.obj"
    -- "${CONSUMER_DIR}/consumer_msvc.c")
run("linking the consumer with lld-link" "${LLD_LINK}" /nologo /machine:${MACHINE}
    /subsystem:console /entry:Start /nodefaultlib "${WORK_DIR}/consumer_msvc.obj"
    "${TREE}/lib/kortab.lib" "${WORK_DIR}/kernel32.lib" "/out:${WORK_DIR}/consumer_msvc.exe")
file(COPY "${TREE}/bin/kortab.dll" DESTINATION "${WORK_DIR}")

string(CONCAT expected
  "msvc: Version : 01.07 - 06/11/2001, 29 tables\n"
  "msvc: G05 13 rows\n"
  "msvc: G05 Da = Assistant \n"
  "msvc: G01 row 2 = 02 Carte de professionnel en formation\n"
  "msvc: converted Carte\n")
expect_output("${expected}" "${WORK_DIR}/consumer_msvc.exe")
