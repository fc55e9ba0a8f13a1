# The steps and checks that the packaging tests share.

# run(WHAT COMMAND...), shared with the scripts that make the packages.
include("${CMAKE_CURRENT_LIST_DIR}/../../packaging/run_step.cmake")

# expect_output(EXPECTED PROGRAM ARGS...): runs PROGRAM, through EMULATOR when
# set, with the variables of run_environment, and compares its standard output,
# less carriage returns, with EXPECTED.
function(expect_output expected program)
  set(command "${program}" ${ARGN})
  if(EMULATOR)
    set(command "${EMULATOR}" ${command})
  endif()
  if(run_environment)
    set(command "${CMAKE_COMMAND}" -E env ${run_environment} ${command})
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  if(NOT code EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program} exited with ${code} and printed:\n${out}\n"
                        "expected:\n${expected}\nstandard error:\n${err}")
  endif()
  message(STATUS "${program}: as expected")
endfunction()

# expect_listing(ARCHIVE PREFIX FILES...): the archive's entries, directories
# left out, are exactly PREFIX followed by each of FILES.
function(expect_listing archive prefix)
  run("listing ${archive}" "${CMAKE_COMMAND}" -E tar tf "${archive}")
  string(REGEX REPLACE "\r?\n" ";" entries "${run_output}")
  list(FILTER entries EXCLUDE REGEX "(^$|/$)")
  list(SORT entries)
  set(expected "")
  foreach(file IN LISTS ARGN)
    list(APPEND expected "${prefix}${file}")
  endforeach()
  list(SORT expected)
  if(NOT entries STREQUAL expected)
    set(extra ${entries})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${entries})
    string(REPLACE ";" "\n  " extra "${extra}")
    string(REPLACE ";" "\n  " missing "${missing}")
    message(FATAL_ERROR "${archive} does not hold the expected files\n"
                        "unexpected:\n  ${extra}\nmissing:\n  ${missing}")
  endif()
  message(STATUS "${archive}: the expected files")
endfunction()

# expect_text(FILE REGEX...): FILE matches every REGEX.
function(expect_text file)
  file(READ "${file}" text)
  foreach(pattern IN LISTS ARGN)
    if(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "${file} does not match '${pattern}':\n${text}")
    endif()
  endforeach()
endfunction()

# expect_stripped(BINARY): BINARY carries no symbol table and no debug sections.
function(expect_stripped binary)
  run("reading the sections of ${binary}" "${OBJDUMP}" -h "${binary}")
  if(run_output MATCHES "\\.debug")
    message(FATAL_ERROR "${binary} has debug sections:\n${run_output}")
  endif()
  run("reading the symbols of ${binary}" "${OBJDUMP}" -t "${binary}")
  string(REGEX REPLACE "^.*SYMBOL TABLE:\n" "" symbols "${run_output}")
  string(STRIP "${symbols}" symbols)
  if(run_output MATCHES "SYMBOL TABLE:" AND NOT symbols STREQUAL "no symbols")
    string(SUBSTRING "${symbols}" 0 300 symbols)
    message(FATAL_ERROR "${binary} is not stripped:\n${symbols}")
  endif()
endfunction()
