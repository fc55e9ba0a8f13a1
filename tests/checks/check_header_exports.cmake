# Fails unless the public header declares exactly the exports of the export
# list, each under the comment that gives its ordinal ("Ordinal N."), in the
# list's order.
#   cmake -DHEADER=include/kortab.h -DDEF=src/api/kortab.def -P check_header_exports.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/export_list.cmake")

kortab_read_export_list("${DEF}" expected_names expected_ordinals)
# Only the lines that matter: the ordinal comments and the declarations' first lines.
file(STRINGS "${HEADER}" lines REGEX "Ordinal [0-9]+\\.|^KORTAB_API ")

set(names "")
set(ordinals "")
set(ordinal "")
foreach(line IN LISTS lines)
  if(line MATCHES "Ordinal ([0-9]+)\\.")
    set(ordinal "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^KORTAB_API .*KORTAB_CALL ([A-Za-z_][A-Za-z0-9_]*)\\(")
    list(APPEND names "${CMAKE_MATCH_1}")
    list(APPEND ordinals "${ordinal}")
    set(ordinal "")
  endif()
endforeach()

set(failures "")
foreach(list names expected_names ordinals expected_ordinals)
  list(JOIN ${list} ", " ${list}_text)
endforeach()
if(NOT names STREQUAL expected_names)
  list(APPEND failures "declares ${names_text}, where the export list holds ${expected_names_text}")
endif()
if(NOT ordinals STREQUAL expected_ordinals)
  list(APPEND failures "gives the ordinals ${ordinals_text}, where the export list gives ${expected_ordinals_text}")
endif()
if(failures)
  list(JOIN failures "\n  " failure_text)
  message(FATAL_ERROR "${HEADER}:\n  ${failure_text}")
endif()
message(STATUS "the header declares the export list's ${names_text}")
