# The client answers the installed dictionary through the shared library and a
# named file through a store of its own: it holds no process loader and no
# process-wide store of its own, whose names a debugger would find twice.
# Fails when `nm -C` of the program shows any of them.
#   cmake -DPROGRAM=kortab -DNM=nm -P check_client_symbols.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT PROGRAM OR NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "check_client_symbols: no program at '${PROGRAM}'")
endif()
execute_process(COMMAND "${NM}" -C "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "check_client_symbols: ${NM} -C failed (${result})")
endif()

set(found "")
foreach(name EnsureLoaded LoadDictionary g_store)
  if(symbols MATCHES "kortab::${name}([^A-Za-z0-9_]|$)")
    list(APPEND found "${name}")
  endif()
endforeach()
if(found)
  list(JOIN found ", " found)
  message(FATAL_ERROR "check_client_symbols: ${PROGRAM} links the process loader: ${found}")
endif()
message(STATUS "check_client_symbols: ${PROGRAM} holds no process loader")
