# Fails unless a shipped binary carries the hardening of cmake/hardening.cmake.
#   cmake -DBINARY=FILE -DOBJDUMP=objdump [-DSYMBOLS=FILE] [-DDEBUG_FILE=FILE]
#         [-DIMAGE_VERSION=MAJOR.MINOR] [-DSTACK_CLASH=ON] [-DFORTIFY=ON]
#         [-DREADELF=readelf] -P check_hardening.cmake
# BINARY is an ELF shared object or program, or a PE DLL or program, read
# with OBJDUMP (the target's: x86_64-w64-mingw32-objdump for 64-bit PE).
#   ELF: a GNU_RELRO segment, BIND_NOW, and __stack_chk_fail (with FORTIFY,
#        and at least one checked __*_chk function) among the dynamic symbols.
#   PE:  DYNAMIC_BASE and NX_COMPAT, HIGH_ENTROPY_VA for PE32+, the image
#        version IMAGE_VERSION, and __stack_chk_fail (with FORTIFY, and a
#        checked __*_chk function) in the symbol table of SYMBOLS (its debug file: the runtime
#        is linked in, and the shipped file is stripped).
#   DEBUG_FILE, when given (read with READELF when given, for an ELF one):
#        every compilation unit of the project's own
#        sources (named ./src/..., ./tools/... or build/...) was compiled with
#        -fstack-protector-strong and, with STACK_CLASH, -fstack-clash-protection.
cmake_minimum_required(VERSION 3.25)

if(NOT BINARY OR NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "check_hardening: no binary at '${BINARY}'")
endif()
if(NOT SYMBOLS)
  set(SYMBOLS "${BINARY}")
endif()

# dump(VARIABLE ARGS...): VARIABLE = OBJDUMP's output for ARGS.
function(dump variable)
  execute_process(COMMAND "${OBJDUMP}" ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "check_hardening: ${OBJDUMP} ${ARGN} failed (${code}):\n${err}")
  endif()
  set(${variable} "${out}" PARENT_SCOPE)
endfunction()

set(failures "")
dump(headers -p "${BINARY}")
if(headers MATCHES "file format (elf[^\n]*)")
  set(format "${CMAKE_MATCH_1}")
  if(NOT headers MATCHES "\n *RELRO ")
    list(APPEND failures "no GNU_RELRO segment (link with -z relro)")
  endif()
  # BIND_NOW as its own entry, or DF_BIND_NOW (8) in FLAGS or DF_1_NOW (1) in FLAGS_1.
  set(now FALSE)
  if(headers MATCHES "\n +BIND_NOW ")
    set(now TRUE)
  endif()
  foreach(pair "FLAGS;8" "FLAGS_1;1")
    list(GET pair 0 tag)
    list(GET pair 1 bit)
    if(headers MATCHES "\n +${tag} +(0x[0-9a-fA-F]+)\n")
      math(EXPR set_bit "${CMAKE_MATCH_1} & ${bit}")
      if(set_bit)
        set(now TRUE)
      endif()
    endif()
  endforeach()
  if(NOT now)
    list(APPEND failures "symbols are bound lazily (link with -z now)")
  endif()
  dump(symbols -T "${BINARY}")
elseif(headers MATCHES "file format (pei-[^\n]*)")
  set(format "${CMAKE_MATCH_1}")
  if(NOT headers MATCHES "DllCharacteristics[ \t]+([0-9a-fA-F]+)")
    list(APPEND failures "no DllCharacteristics in the optional header")
  else()
    set(characteristics "${CMAKE_MATCH_1}")
    set(wanted DYNAMIC_BASE NX_COMPAT)
    if(format STREQUAL "pei-x86-64")
      list(APPEND wanted HIGH_ENTROPY_VA)
    endif()
    foreach(flag IN LISTS wanted)
      if(NOT headers MATCHES "\n[ \t]+${flag}\n")
        list(APPEND failures "DllCharacteristics ${characteristics} lacks ${flag}")
      endif()
    endforeach()
  endif()
  if(IMAGE_VERSION)
    string(REPLACE "." ";" parts "${IMAGE_VERSION}")
    list(GET parts 0 major)
    list(GET parts 1 minor)
    if(NOT headers MATCHES "MajorImageVersion[ \t]+${major}\n" OR
       NOT headers MATCHES "MinorImageVersion[ \t]+${minor}\n")
      list(APPEND failures "the image version is not ${IMAGE_VERSION}")
    endif()
  endif()
  dump(symbols -t "${SYMBOLS}")
else()
  message(FATAL_ERROR "check_hardening: ${BINARY} is neither ELF nor PE")
endif()

# The canary's failure handler, and a checked copy of _FORTIFY_SOURCE.
if(NOT symbols MATCHES "[ _]__stack_chk_fail\n")
  list(APPEND failures "no __stack_chk_fail: built without -fstack-protector-strong")
endif()
# A binary shows _FORTIFY_SOURCE only where the compiler knew a buffer's size
# at a call it checks: FORTIFY says this one has such calls.
set(checked "no checked call")
if(symbols MATCHES "[ _]__([a-z]+)_chk(@[^\n]*)?\n")
  set(checked "__${CMAKE_MATCH_1}_chk among others")
elseif(FORTIFY)
  list(APPEND failures "no checked __*_chk function: built without -D_FORTIFY_SOURCE=2")
endif()

if(DEBUG_FILE)
  # The compilation units' top entries only: their producer records the options.
  if(READELF AND format MATCHES "^elf")
    # readelf reads compressed debug sections, which Debian's debug files have.
    execute_process(COMMAND "${READELF}" --debug-dump=info --dwarf-depth=1 "${DEBUG_FILE}"
                    RESULT_VARIABLE code OUTPUT_VARIABLE units ERROR_VARIABLE err)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "check_hardening: ${READELF} cannot read ${DEBUG_FILE}:\n${err}")
    endif()
  else()
    dump(units --dwarf=info --dwarf-depth=1 "${DEBUG_FILE}")
  endif()
  string(REGEX MATCHALL "DW_AT_producer[^\n]*\n[^\n]*DW_AT_language[^\n]*\n[^\n]*DW_AT_name[^\n]*"
         entries "${units}")
  set(own 0)
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "DW_AT_name[^\n]*: (\\./(src|tools|include)/|build/)([^\n]*)$")
      continue()
    endif()
    set(unit "${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
    math(EXPR own "${own} + 1")
    set(options -fstack-protector-strong)
    if(STACK_CLASH)
      list(APPEND options -fstack-clash-protection)
    endif()
    foreach(option IN LISTS options)
      if(NOT entry MATCHES " ${option}( |\n|$)")
        list(APPEND failures "${unit} was compiled without ${option}")
      endif()
    endforeach()
  endforeach()
  if(own EQUAL 0)
    list(APPEND failures "${DEBUG_FILE} names no compilation unit of the project's sources")
  endif()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${BINARY} (${format}):\n  ${text}")
endif()
message(STATUS "${BINARY} (${format}): hardened (${checked})")
