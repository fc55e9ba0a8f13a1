# Runs the kortab client through a list of cases and compares, for each, its
# exit status, its standard output byte for byte with tests/cli/NAME.expected
# (no such file: no output at all), and that standard error names the fault.
# Both targets compare with the same files: the output is the same bytes
# everywhere, LF line ends included.
#   cmake -DKORTAB=kortab[.exe] [-DEMULATOR=wine-run.sh] -DEXPECTED=tests/cli
#         -DOUTPUT=folder -P cli_test.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY "${OUTPUT}")
set(failures "")

# run_case(NAME EXIT STDERR-PART ARGUMENTS...): STDERR-PART is a text that
# standard error must hold, or "" for none; Wine adds its own lines there, so
# nothing more is asked of it.
function(run_case name exit_status stderr_part)
  set(actual_file "${OUTPUT}/${name}.out")
  execute_process(COMMAND ${EMULATOR} "${KORTAB}" ${ARGN}
    OUTPUT_FILE "${actual_file}" ERROR_VARIABLE stderr RESULT_VARIABLE result)
  list(JOIN ARGN " " command_text)
  set(problems "")
  if(NOT result STREQUAL exit_status)
    list(APPEND problems "exit status ${result}, expected ${exit_status}")
  endif()
  file(READ "${actual_file}" actual HEX)
  set(expected_file "${EXPECTED}/${name}.expected")
  set(expected "")
  if(EXISTS "${expected_file}")
    file(READ "${expected_file}" expected HEX)
  endif()
  if(NOT actual STREQUAL expected)
    list(APPEND problems "standard output differs from ${expected_file} (see ${actual_file})")
  endif()
  if(NOT stderr_part STREQUAL "")
    string(FIND "${stderr}" "${stderr_part}" at)
    if(at EQUAL -1)
      list(APPEND problems "standard error lacks \"${stderr_part}\": ${stderr}")
    endif()
  endif()
  if(problems)
    list(JOIN problems "\n    " problem_text)
    set(failures "${failures}\n  kortab ${command_text}:\n    ${problem_text}" PARENT_SCOPE)
  else()
    message(STATUS "ok: kortab ${command_text}")
  endif()
endfunction()

run_case(version      0 ""                version)
run_case(info-g999    0 ""                info G999)
run_case(label-g05-da 0 ""                label G05 Da)
run_case(rows-g102    0 ""                rows G102)
# Windows-1252 labels: UTF-8 by default, the dictionary's bytes with --raw.
run_case(label-g12-18-utf8 0 ""           label G12 18)
run_case(label-g12-18-raw  0 ""           --raw label G12 18)
run_case(label-g19-23-utf8 0 ""           label G19 23)
run_case(label-g19-23-raw  0 ""           label --raw G19 23)
# Faults: 1 for no such row or table, 2 for a usage error.
run_case(no-row       1 "no row Xx"       label G05 Xx)
run_case(no-table     1 "no table g05"    label g05 Da)
run_case(no-command   2 "no command"      )
run_case(bogus        2 "unknown command" bogus)
run_case(label-short  2 "wrong number"    label G05)

if(failures)
  message(FATAL_ERROR "kortab client:${failures}")
endif()
