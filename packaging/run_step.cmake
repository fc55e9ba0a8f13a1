# run(WHAT COMMAND...): runs one step of a script and stops the script when it
# fails, with the command's output; its standard output is left in run_output.
# For the cmake -P scripts of the packages and their tests.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()
