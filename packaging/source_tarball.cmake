# The source tarball NAME-VERSION.tar.gz of the committed tree (HEAD), with
# every member under NAME-VERSION/, dated the commit's time by git archive
# and compressed without a name or time: the same bytes from the same commit.
# A Debian build takes it as its .orig.tar.gz. Its SBOM goes beside it.
# Run with cmake -P:
#   SOURCE_DIR VERSION OUTPUT_DIR
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/sbom.cmake")

set(name "kortab-${VERSION}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
run("checking for changes that are not committed" git -C "${SOURCE_DIR}" status --porcelain
    --untracked-files=no)
if(NOT run_output STREQUAL "")
  message(WARNING "the source tarball holds HEAD, not these changes:\n${run_output}")
endif()
run("reading the commit's time" git -C "${SOURCE_DIR}" log -1 --format=%ct HEAD)
string(STRIP "${run_output}" epoch)
set(tarball "${OUTPUT_DIR}/${name}.tar.gz")
execute_process(COMMAND git -C "${SOURCE_DIR}" -c core.autocrlf=false archive --format=tar
                        "--prefix=${name}/" HEAD
                COMMAND gzip -9 -n
                OUTPUT_FILE "${tarball}" RESULTS_VARIABLE codes ERROR_VARIABLE err)
if(NOT codes STREQUAL "0;0")
  message(FATAL_ERROR "cannot make ${tarball} (${codes}):\n${err}")
endif()
file(WRITE "${OUTPUT_DIR}/no-components.json" "[]\n")
kortab_sbom("${tarball}" "${OUTPUT_DIR}/${name}.spdx.json" "${VERSION}" "${epoch}"
            "${OUTPUT_DIR}/no-components.json" none)
file(REMOVE "${OUTPUT_DIR}/no-components.json")
message(STATUS "${tarball}")
