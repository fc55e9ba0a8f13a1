# Writes the 32-bit x86 export list from src/api/kortab.def and the compiled
# exports. On x86 the standard calling convention decorates each name with the
# bytes of its parameters (_KORTAB_VersionTables@16), and that number is only
# right when it is the compiler's: it is read from the objects' symbols, which
# the compiler derived from the declarations in kortab.h. The DLL is linked
# with --kill-at, so that it exports the plain names at kortab.def's ordinals,
# and dlltool --kill-at makes from the same list an import library whose
# symbols are the decorated ones that 32-bit callers reference.
#   cmake -DDEF=kortab.def -DNM=i686-w64-mingw32-nm "-DOBJECTS=a.obj;b.obj"
#         -DOUTPUT=kortab-x86.def -P x86_def.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable DEF NM OBJECTS OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "x86_def: ${variable} is not set")
  endif()
endforeach()

file(STRINGS "${DEF}" def_lines)
set(library "")
set(exports "")
foreach(line IN LISTS def_lines)
  if(line MATCHES "^LIBRARY[ \t]+([^ \t]+)")
    set(library "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)[ \t]*$")
    list(APPEND exports "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
  endif()
endforeach()
if(library STREQUAL "" OR exports STREQUAL "")
  message(FATAL_ERROR "x86_def: no LIBRARY line or no export in ${DEF}")
endif()

execute_process(COMMAND "${NM}" --defined-only ${OBJECTS}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "x86_def: ${NM} failed (${result})")
endif()

set(mingw_lines "")
set(failures "")
foreach(export IN LISTS exports)
  string(REPLACE ":" ";" export "${export}")
  list(GET export 0 name)
  list(GET export 1 ordinal)
  # A function symbol: _NAME@N when it follows the standard calling convention.
  string(REGEX MATCHALL "[0-9a-fA-F]+ T _${name}(@[0-9]+)?\n" found "${symbols}")
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  if(count EQUAL 0)
    list(APPEND failures "${name} is not defined in the exports' objects")
    continue()
  elseif(count GREATER 1)
    list(APPEND failures "${name} is defined under more than one name: ${found}")
    continue()
  endif()
  if(NOT found MATCHES "@([0-9]+)\n$")
    list(APPEND failures "${name} does not follow the standard calling convention (no @N)")
    continue()
  endif()
  set(bytes "${CMAKE_MATCH_1}")
  string(APPEND mingw_lines "    ${name}@${bytes} @${ordinal}\n")
endforeach()
if(failures)
  list(JOIN failures "\n  " failure_text)
  message(FATAL_ERROR "x86_def: ${failure_text}")
endif()

# Rewritten only when it changes, so that the DLL is not linked again for nothing.
file(WRITE "${OUTPUT}.tmp"
  "; Generated from src/api/kortab.def and the compiled exports; do not edit.\n"
  "LIBRARY ${library}\nEXPORTS\n${mingw_lines}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
