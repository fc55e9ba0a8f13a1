# The library's exports are listed once, in src/api/kortab.def: one
# "NAME @ORDINAL" line each under EXPORTS. Everything else that names them
# (the Linux version script, the export check, the black-box test, the check of
# the public header) reads them from there with this function.
#   kortab_read_export_list(DEF NAMES_VAR ORDINALS_VAR)
# sets NAMES_VAR and ORDINALS_VAR to two lists of the same length, in the
# file's order; any other line under EXPORTS is an error.
function(kortab_read_export_list def names_var ordinals_var)
  file(STRINGS "${def}" lines)
  set(names "")
  set(ordinals "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^;")
      continue()
    elseif(line STREQUAL "EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) +@([0-9]+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
      list(APPEND ordinals "${CMAKE_MATCH_2}")
    elseif(in_exports)
      message(FATAL_ERROR "${def}: not a \"NAME @ORDINAL\" line: '${line}'")
    endif()
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "${def}: no exports listed")
  endif()
  set(${names_var} "${names}" PARENT_SCOPE)
  set(${ordinals_var} "${ordinals}" PARENT_SCOPE)
endfunction()
