# Makes the man page kortab(1) from its scdoc source, then keeps groff from
# breaking the dictionary file's name at its hyphen: every word that holds
# DICO-FR starts with \%, which scdoc has no way to write.
#   cmake -DSCDOC=scdoc -DSOURCE=kortab.1.scd -DPAGE=kortab.1 -P kortab-man-page.cmake
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${SOURCE}" OUTPUT_VARIABLE roff RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${SOURCE}: ${result}")
endif()
string(REGEX REPLACE "([ (]|\n)([^ \n]*DICO-FR)" "\\1\\\\%\\2" roff "${roff}")
file(WRITE "${PAGE}" "${roff}")
