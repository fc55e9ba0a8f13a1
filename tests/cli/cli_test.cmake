# Runs the kortab client through a list of cases and compares, for each, its
# exit status, its standard output byte for byte with tests/cli/expected/NAME.expected
# (no such file: no output at all), and that standard error names the fault.
# Both targets compare with the same files: the output is the same bytes
# everywhere, LF line ends included.
#   cmake -DKORTAB=kortab[.exe] [-DEMULATOR=wine-run.sh] -DEXPECTED=tests/cli/expected
#         -DOUTPUT=folder -DDICTIONARY=data/DICO-FR.KOR -P cli_test.cmake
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
    # What Wine or the client said shows why.
    list(APPEND problems "exit status ${result}, expected ${exit_status}; standard error: ${stderr}")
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
run_case(no-row       1 "no row with code \"Xx\" in table G05" label G05 Xx)
run_case(no-key-row   1 "no row with code \"30\", key2 \"9\" in table G102" label G102 30 9)
run_case(no-table     1 "no table g05"    label g05 Da)
run_case(no-command   2 "no command"      )
run_case(bogus        2 "unknown command \"bogus\"" bogus)
run_case(label-short  2 "label: CODE is required" label G05)
run_case(label-long   2 "label: "         label G05 Da 1 2 3)
# "--" ends the options: a code that begins with a dash is a code.
run_case(dash-code    1 "no row with code \"--raw\" in table G05" label G05 -- --raw)
# The global options that a command naming its own files does not take are
# refused before it reads anything, the first of --file, --json and --raw given
# named, wherever they stand.
run_case(check-file   2 "--file is for the queries; check names its files itself" --file missing check missing)
run_case(diff-file    2 "--file is for the queries; diff names its files itself" diff --file missing old new)
run_case(where-file   2 "--file is for the queries; where shows the installed dictionary" --file missing where)
run_case(export-file  2 "--file is for the queries; export names its files itself" --raw --file missing export x)
run_case(export-raw   2 "--raw is not available for export" export missing --raw)

# Under Wine, a device's reserved name is told as the device, never read.
if(EMULATOR)
  run_case(check-con 3 "cannot read CON: it is the device CON, not a regular file" check CON)
  run_case(check-nul 3 "cannot read nul: it is the device NUL, not a regular file" check nul)
endif()

# An empty argument reads as one.
execute_process(COMMAND ${EMULATOR} "${KORTAB}" label G05 ""
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
string(FIND "${err}" "no row with code \"\" in table G05" at)
if(NOT result EQUAL 1 OR at EQUAL -1 OR NOT out STREQUAL "")
  string(APPEND failures "\n  kortab label G05 \"\": exit ${result}, stdout '${out}', stderr '${err}'")
endif()

# A usage error is one line and a pointer to --help, not the help itself.
execute_process(COMMAND ${EMULATOR} "${KORTAB}" bogus ERROR_VARIABLE err RESULT_VARIABLE result)
string(REGEX MATCHALL "kortab: [^\n]*\n" usage_lines "${err}")
list(LENGTH usage_lines usage_count)
string(FIND "${err}" "Commands:" help_at)
string(FIND "${err}" "kortab --help" pointer_at)
if(NOT usage_count EQUAL 1 OR NOT help_at EQUAL -1 OR pointer_at EQUAL -1)
  string(APPEND failures "\n  kortab bogus: not one line with a pointer to --help: ${err}")
endif()

# --help: every description starts in one column, and a command's own
# options are listed under it (they follow the command's name).
execute_process(COMMAND ${EMULATOR} "${KORTAB}" --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
string(FIND "${help}" "Commands:\n" commands_at)
string(FIND "${help}" "\n\nOptions" commands_end)
math(EXPR commands_at "${commands_at} + 10")
math(EXPR commands_length "${commands_end} - ${commands_at}")
string(SUBSTRING "${help}" ${commands_at} ${commands_length} commands_section)
string(REPLACE "\n" ";" help_lines "${commands_section}")
set(description_columns "")
foreach(help_line IN LISTS help_lines)
  string(REGEX MATCH "^( +[^ ].*[^ ]  +)[^ ]" left "${help_line}")
  string(LENGTH "${CMAKE_MATCH_1}" column)
  list(APPEND description_columns ${column})
endforeach()
list(REMOVE_DUPLICATES description_columns)
list(LENGTH description_columns column_count)
string(FIND "${help}" "  check [--strict] FILE" check_at)
string(FIND "${help}" "      --strict" strict_at)
string(FIND "${help}" "  seal " seal_at)
string(FIND "${help}" "Options, before the command" options_at)
string(FIND "${help}" "\n  --strict" global_strict_at)
if(NOT result EQUAL 0 OR NOT column_count EQUAL 1 OR description_columns EQUAL 0 OR check_at EQUAL -1
   OR NOT strict_at GREATER check_at OR NOT strict_at LESS seal_at OR options_at EQUAL -1
   OR NOT global_strict_at EQUAL -1)
  string(APPEND failures "\n  kortab --help: descriptions in columns ${description_columns}, or a command's option "
         "not under its command:\n${help}")
endif()

# A write to standard output that fails exits 3 and says why.
if(EXISTS /dev/full)
  execute_process(COMMAND ${EMULATOR} "${KORTAB}" rows G00 OUTPUT_FILE /dev/full
    ERROR_VARIABLE err RESULT_VARIABLE result)
  string(FIND "${err}" "cannot write to standard output" at)
  if(NOT result EQUAL 3 OR at EQUAL -1)
    string(APPEND failures "\n  kortab rows G00 >/dev/full: exit ${result}, stderr '${err}'")
  endif()
endif()

# --json: one document that parses, with the documented members.
# json_case([EXIT N] ARGS ARGUMENTS... CHECKS member=value|member...): each
# check is a path of members (and array indexes) joined by "/", with the value
# it must hold, or a path that must exist; the exit status is N (default 0).
function(json_case)
  cmake_parse_arguments(PARSE_ARGV 0 case "" "EXIT" "ARGS;CHECKS")
  if(NOT DEFINED case_EXIT)
    set(case_EXIT 0)
  endif()
  execute_process(COMMAND ${EMULATOR} "${KORTAB}" --json ${case_ARGS}
    OUTPUT_VARIABLE document ERROR_VARIABLE err RESULT_VARIABLE result)
  list(JOIN case_ARGS " " command_text)
  if(NOT result STREQUAL case_EXIT)
    string(APPEND failures "\n  kortab --json ${command_text}: exit ${result}, expected ${case_EXIT}")
  endif()
  foreach(check IN LISTS case_CHECKS)
    string(FIND "${check}" "=" equals)
    if(equals EQUAL -1)
      set(path "${check}")
    else()
      string(SUBSTRING "${check}" 0 ${equals} path)
      math(EXPR value_at "${equals} + 1")
      string(SUBSTRING "${check}" ${value_at} -1 expected)
    endif()
    string(REPLACE "/" ";" members "${path}")
    string(JSON actual ERROR_VARIABLE json_error GET "${document}" ${members})
    if(json_error)
      string(APPEND failures "\n  kortab --json ${command_text}: ${path}: ${json_error}\n${document}")
    elseif(NOT equals EQUAL -1 AND NOT actual STREQUAL expected)
      string(APPEND failures "\n  kortab --json ${command_text}: ${path} is '${actual}', expected '${expected}'")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

json_case(ARGS version CHECKS "version=Version : 01.07 - 06/11/2001" tables=29 checksum status source)
json_case(ARGS tables CHECKS tables/0/name=NOM_TABLE "tables/0/description=Noms des tables"
  tables/28/name=G999 status)
json_case(ARGS info G05 CHECKS table=G05 "description=Tableaux des Pharmaciens"
  "field=Tableau Pharmacien" rows=13 largest_row=56 status)
json_case(ARGS label G12 18 CHECKS table=G12 code=18 key2= label length status)
json_case(ARGS label G05 Da CHECKS "label=Assistant " length=10)
json_case(ARGS rows G102 CHECKS table=G102 rows/19/code=99 rows/19/key2=* "rows/0/label=Zone B")
# Every failure writes the error document, with the exit status it gives and,
# from a query, the library's result.
json_case(EXIT 1 ARGS label G05 Xx CHECKS "error=no row with code \"Xx\" in table G05" exit=1 result=255)
json_case(EXIT 1 ARGS info G55 CHECKS error exit=1 result=12)
json_case(EXIT 2 ARGS bogus CHECKS error exit=2)
json_case(EXIT 2 ARGS --raw version CHECKS error exit=2)
json_case(EXIT 2 ARGS --raw seal x CHECKS error exit=2)
json_case(EXIT 2 ARGS build source -o -
  CHECKS "error=--json is not available for build -o -, whose standard output is the file (kortab --help lists the commands and options)" exit=2)
# seal, build and install: their findings, what was written, and the exit.
json_case(EXIT 3 ARGS seal "${OUTPUT}/nonexistent" CHECKS sealed=OFF exit=3 error file)
json_case(EXIT 3 ARGS build "${OUTPUT}/nonexistent" -o "${OUTPUT}/built" CHECKS written=OFF exit=3 error source output)
json_case(EXIT 3 ARGS install "${OUTPUT}/nonexistent" CHECKS installed=OFF exit=3 error file)
json_case(EXIT 3 ARGS check "${OUTPUT}/nonexistent" CHECKS error exit=3)
json_case(EXIT 3 ARGS diff "${OUTPUT}/nonexistent" "${CMAKE_CURRENT_LIST_DIR}/diff-old.txt" CHECKS error exit=3)
json_case(EXIT 3 ARGS --file "${OUTPUT}/nonexistent" version CHECKS error exit=3)
# Under Wine a host path is named through drive Z:.
set(dictionary_argument "${DICTIONARY}")
if(EMULATOR)
  set(dictionary_argument "Z:${DICTIONARY}")
endif()
json_case(ARGS check --strict "${dictionary_argument}" CHECKS accepted=ON strict=ON status=0 errors=0 warnings=0
  findings summary file)
json_case(EXIT 1 ARGS where CHECKS folder/path "folder/from=folder service" places/0/kind=folder
  places/0/role=coffre places/0/found=OFF places/1/role=windows places/1/usable places/1/found source/status=2 source/description
  source/version)
# diff: two sources of the tests' own, one table changed and one removed (and
# with it a row of each meta table).
json_case(EXIT 1 ARGS diff "${CMAKE_CURRENT_LIST_DIR}/diff-old.txt" "${CMAKE_CURRENT_LIST_DIR}/diff-new.txt" CHECKS
  same=OFF contents=OFF sides/old/kind=source sides/old/status=0 sides/new/accepted=ON sides/new/compared=file
  "version/old=Version : 1" "version/new=Version : 2" checksum/old checksum/new table_count/old=5 table_count/new=4
  tables/0/table=NOM_TABLE tables/0/numbered_rows/0/change=removed tables/0/numbered_rows/0/old_row=4
  tables/0/numbered_rows/0/old/code=G13 tables/1/table=NOM_CHAMP
  tables/2/table=G05 tables/2/change=changed "tables/2/description/old=Tableaux"
  "tables/2/description/new=Tableaux des pharmaciens" tables/2/field_name/old=Tableau tables/2/field_name/new=Tableau
  tables/2/row_count/old=2 tables/2/row_count/new=3 tables/2/largest_row/old tables/2/largest_row/new
  tables/2/numbered_rows/0/change=changed tables/2/numbered_rows/0/old_row=2 tables/2/numbered_rows/0/new_row=2
  "tables/2/numbered_rows/0/old/label=Assistant " tables/2/numbered_rows/0/new/label=Assistante
  tables/2/numbered_rows/1/change=added tables/2/numbered_rows/1/new_row=3 tables/2/numbered_rows/1/new/code=B
  tables/2/rows/0/change=changed tables/2/rows/0/code=Da tables/2/rows/0/key2= tables/2/rows/0/key3=
  "tables/2/rows/0/old=Assistant " tables/2/rows/0/new=Assistante
  tables/2/rows/1/change=added tables/2/rows/1/code=B tables/2/rows/1/old= tables/2/rows/1/new=Fabricant
  tables/3/table=G13 tables/3/change=removed tables/3/description/new= tables/3/row_count/old=1
  tables/3/row_count/new= tables/3/rows/0/change=removed "tables/3/rows/0/old=Homéopathie")
json_case(ARGS diff "${CMAKE_CURRENT_LIST_DIR}/diff-old.txt" "${CMAKE_CURRENT_LIST_DIR}/diff-old.txt" CHECKS same=ON version/old tables)

if(failures)
  message(FATAL_ERROR "kortab client:${failures}")
endif()
