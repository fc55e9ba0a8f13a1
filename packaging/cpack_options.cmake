# Read by cpack before it makes each archive (CPACK_PROJECT_CONFIG_FILE): the
# members' times are the build's SOURCE_DATE_EPOCH unless one is set for
# cpack itself.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_KORTAB_SOURCE_DATE_EPOCH}")
endif()
