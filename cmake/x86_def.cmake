# Writes the 32-bit x86 export lists from src/api/kortab.def and the compiled
# exports. On x86 the standard calling convention decorates each name with the
# bytes of its parameters (_KORTAB_VersionTables@16), and that number is only
# right when it is the compiler's: it is read from the objects' symbols, which
# the compiler derived from the declarations in kortab.h.
#   cmake -DDEF=kortab.def -DNM=i686-w64-mingw32-nm "-DOBJECTS=a.obj;b.obj"
#         -DOUTPUT=kortab-x86.def -DMSVC_OUTPUT=kortab-x86-msvc.def -P x86_def.cmake
# OUTPUT is in MinGW's spelling (KORTAB_VersionTables@16 @1): the DLL is linked
# from it with --kill-at, which exports the plain names at kortab.def's
# ordinals, and dlltool --kill-at makes from it an import library whose
# symbols are the decorated ones. MSVC_OUTPUT is the list that the ZIP ships
# for MSVC's lib /def, in MSVC's spelling (_KORTAB_VersionTables@16): lib takes
# such a name as the one to import, so the entries import by ordinal (NONAME)
# and reach the plain exports through the ordinals alone.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/export_list.cmake")

foreach(variable DEF NM OBJECTS OUTPUT MSVC_OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "x86_def: ${variable} is not set")
  endif()
endforeach()

kortab_read_export_list("${DEF}" names ordinals)
file(STRINGS "${DEF}" library REGEX "^LIBRARY[ \t]+")
string(REGEX REPLACE "^LIBRARY[ \t]+" "" library "${library}")
if(library STREQUAL "")
  message(FATAL_ERROR "x86_def: no LIBRARY line in ${DEF}")
endif()

execute_process(COMMAND "${NM}" --defined-only ${OBJECTS}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "x86_def: ${NM} failed (${result})")
endif()

set(mingw_lines "")
set(msvc_lines "")
set(failures "")
foreach(name ordinal IN ZIP_LISTS names ordinals)
  # A function symbol: _NAME@N when it follows the standard calling convention.
  string(REGEX MATCHALL "[0-9a-fA-F]+ T _${name}(@[0-9]+)?\n" found "${symbols}")
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  if(count EQUAL 0)
    list(APPEND failures "${name} is not defined in the exports' objects")
  elseif(count GREATER 1)
    list(APPEND failures "${name} is defined under more than one name: ${found}")
  elseif(NOT found MATCHES "@([0-9]+)\n$")
    list(APPEND failures "${name} does not follow the standard calling convention (no @N)")
  else()
    string(APPEND mingw_lines "    ${name}@${CMAKE_MATCH_1} @${ordinal}\n")
    string(APPEND msvc_lines "    _${name}@${CMAKE_MATCH_1} @${ordinal} NONAME\n")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n  " failure_text)
  message(FATAL_ERROR "x86_def: ${failure_text}")
endif()

# write_list(PATH TEXT): rewritten only when it changes, so that the DLL is not
# linked again for nothing.
function(write_list path text)
  file(WRITE "${path}.tmp" "${text}")
  file(COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.tmp")
endfunction()

write_list("${OUTPUT}"
  "; Generated from src/api/kortab.def and the compiled exports; do not edit.\nLIBRARY ${library}\nEXPORTS\n${mingw_lines}")
write_list("${MSVC_OUTPUT}" "\
; The exports of the 32-bit x86 kortab.dll, for MSVC: lib /def:kortab.def /machine:x86
; makes kortab.lib from it. The functions are __stdcall; the DLL exports them by
; their plain names at these ordinals, and the import library reaches them by ordinal.
LIBRARY ${library}
EXPORTS
${msvc_lines}")
