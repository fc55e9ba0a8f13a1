# What of other projects the shipped binaries hold, and the notices that go
# with them. Included from packaging/packaging.cmake.
#
# The client compiles in two header-only libraries, CLI11 and nlohmann/json.
# A Windows build also links the MinGW-w64 runtime (its C runtime start-up
# and import stubs, winpthreads) and GCC's runtime (libgcc, libstdc++,
# libssp) statically into the DLL and the client. On Linux the C and C++
# runtimes are the system's shared libraries, which the binaries load.
#
# Each component is named by its Debian source package, and its terms are
# those of the Debian copyright file of the package the build took it from:
# THIRD-PARTY-NOTICES, which every artefact with a binary of the client (or,
# on Windows, any binary) carries, quotes that file whole, with the common
# licence texts it refers to. The versions are those of the build. The test
# kortab_notices (tests/packaging/notices_test.cmake) derives from the build
# itself which Debian source packages reach a shipped binary, and fails on
# one this table does not name.
#
# Sets KORTAB_THIRD_PARTY (the components' source package names) and, for
# each NAME of it, KORTAB_THIRD_PARTY_NAME_{TITLE,LICENSE,PACKAGE,VERSION,
# DEBIAN_VERSION,HOMEPAGE,BINARIES,COPYRIGHT}, then writes
# PROJECT_BINARY_DIR/THIRD-PARTY-NOTICES and sbom-components.json (the
# components' part of the SBOM, for packaging/sbom.cmake).

find_program(KORTAB_DPKG_QUERY dpkg-query)

# kortab_debian_version(VARIABLE PACKAGE): the installed version of a Debian
# package, or "unknown" off Debian.
function(kortab_debian_version variable package)
  set(version unknown)
  if(KORTAB_DPKG_QUERY)
    execute_process(COMMAND "${KORTAB_DPKG_QUERY}" -W -f=\${Version} "${package}"
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_QUIET)
    if(code EQUAL 0 AND NOT out STREQUAL "")
      set(version "${out}")
    endif()
  endif()
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()

# kortab_header_version(VARIABLE HEADER MACRO_PREFIX): MAJOR.MINOR.PATCH from
# the MACRO_PREFIX{MAJOR,MINOR,PATCH} defines of HEADER.
function(kortab_header_version variable header prefix)
  file(STRINGS "${header}" lines REGEX "^#define ${prefix}(MAJOR|MINOR|PATCH) +[0-9]+")
  set(parts "")
  foreach(part MAJOR MINOR PATCH)
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define ${prefix}${part} +([0-9]+)")
        list(APPEND parts "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  list(JOIN parts "." version)
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "no ${prefix}MAJOR/MINOR/PATCH version in ${header}")
  endif()
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()

# kortab_third_party(NAME TITLE LICENSE PACKAGE VERSION HOMEPAGE BINARIES
#                    [COMMON_LICENSES names...]): one component.
function(kortab_third_party name title license package version homepage binaries)
  cmake_parse_arguments(PARSE_ARGV 7 arg "" "" "COMMON_LICENSES")
  set(prefix KORTAB_THIRD_PARTY_${name})
  kortab_debian_version(debian_version "${package}")
  set(${prefix}_TITLE "${title}" PARENT_SCOPE)
  set(${prefix}_LICENSE "${license}" PARENT_SCOPE)
  set(${prefix}_PACKAGE "${package}" PARENT_SCOPE)
  set(${prefix}_VERSION "${version}" PARENT_SCOPE)
  set(${prefix}_DEBIAN_VERSION "${debian_version}" PARENT_SCOPE)
  set(${prefix}_HOMEPAGE "${homepage}" PARENT_SCOPE)
  set(${prefix}_BINARIES "${binaries}" PARENT_SCOPE)
  set(${prefix}_COPYRIGHT "/usr/share/doc/${package}/copyright" PARENT_SCOPE)
  set(${prefix}_COMMON_LICENSES "${arg_COMMON_LICENSES}" PARENT_SCOPE)
  set(KORTAB_THIRD_PARTY ${KORTAB_THIRD_PARTY} ${name} PARENT_SCOPE)
endfunction()

set(KORTAB_THIRD_PARTY "")
if(WIN32)
  set(client_binary kortab.exe)
  set(all_binaries "kortab.dll, kortab.exe")
else()
  set(client_binary kortab)
endif()
kortab_header_version(cli11_version "${KORTAB_CLIENT_HEADERS_FROM}/CLI/Version.hpp" CLI11_VERSION_)
kortab_third_party(cli11 "CLI11" BSD-3-Clause libcli11-dev "${cli11_version}"
  "https://github.com/CLIUtils/CLI11" "${client_binary}")
kortab_header_version(json_version "${KORTAB_CLIENT_HEADERS_FROM}/nlohmann/detail/abi_macros.hpp"
  NLOHMANN_JSON_VERSION_)
kortab_third_party(nlohmann-json3 "JSON for Modern C++ (nlohmann/json)" MIT nlohmann-json3-dev
  "${json_version}" "https://github.com/nlohmann/json" "${client_binary}")
if(WIN32)
  # Debian's names for the target: x86-64 or i686.
  string(REGEX REPLACE "-w64-mingw32$" "" debian_target "${KORTAB_MINGW_TRIPLET}")
  string(REPLACE "_" "-" debian_target "${debian_target}")
  find_file(KORTAB_MINGW_VERSION_HEADER _mingw_mac.h
    PATHS "/usr/${KORTAB_MINGW_TRIPLET}/include" NO_DEFAULT_PATH REQUIRED)
  file(STRINGS "${KORTAB_MINGW_VERSION_HEADER}" mingw_version REGEX "^#define __MINGW64_VERSION_(MAJOR|MINOR|BUGFIX) ")
  string(REGEX REPLACE "#define __MINGW64_VERSION_[A-Z]+ +" "" mingw_version "${mingw_version}")
  list(JOIN mingw_version "." mingw_version)
  kortab_third_party(mingw-w64 "MinGW-w64 runtime (C run-time start-up and import libraries, winpthreads)"
    "ZPL-2.1 AND MIT AND BSD-3-Clause AND LicenseRef-public-domain"
    mingw-w64-${debian_target}-dev "${mingw_version}" "https://www.mingw-w64.org/" "${all_binaries}")
  # Debian's MinGW GCC calls itself "12-posix", and its macros say 12.0.0:
  # the release it was built from is the upstream part of its package's version.
  set(gcc_package g++-mingw-w64-${debian_target}-posix)
  kortab_debian_version(gcc_version "${gcc_package}")
  if(gcc_version MATCHES "^([0-9]+:)?([0-9]+\\.[0-9]+\\.[0-9]+)")
    set(gcc_version "${CMAKE_MATCH_2}")
  else()
    set(gcc_version "${CMAKE_CXX_COMPILER_VERSION}")
  endif()
  kortab_third_party(gcc-mingw-w64 "GCC runtime libraries (libgcc, libstdc++, libssp)"
    "GPL-3.0-or-later WITH GCC-exception-3.1" "${gcc_package}" "${gcc_version}" "https://gcc.gnu.org/" "${all_binaries}"
    COMMON_LICENSES GPL-3)
endif()

# THIRD-PARTY-NOTICES: the list, then each component's terms whole.
if(WIN32)
  set(system "${KORTAB_WINDOWS_SYSTEM_NAME} (Windows)")
else()
  set(system "${CMAKE_SYSTEM_NAME}")
endif()
set(rule "================================================================================")
set(notices "Third-party notices of kortab ${PROJECT_VERSION}, ${system}\n\n")
string(APPEND notices
  "kortab itself is under the MIT licence (LICENSE). Its binaries also hold code\n"
  "of the following components, built from the Debian packages named:\n\n")
foreach(name IN LISTS KORTAB_THIRD_PARTY)
  set(p KORTAB_THIRD_PARTY_${name})
  string(APPEND notices "- ${${p}_TITLE} ${${p}_VERSION}\n"
    "  licence: ${${p}_LICENSE}\n"
    "  in: ${${p}_BINARIES}\n"
    "  from: the Debian package ${${p}_PACKAGE} ${${p}_DEBIAN_VERSION} (source package ${name})\n"
    "  home: ${${p}_HOMEPAGE}\n")
endforeach()
if(NOT WIN32)
  string(APPEND notices "\nThe C and C++ run-time libraries are the system's own, loaded at run time.\n")
endif()
string(APPEND notices "\nEach component's terms follow, as the Debian copyright file of its package\n"
  "states them, with the full texts of the common licences that file refers to.\n")
foreach(name IN LISTS KORTAB_THIRD_PARTY)
  set(p KORTAB_THIRD_PARTY_${name})
  if(NOT EXISTS "${${p}_COPYRIGHT}")
    message(FATAL_ERROR "${${p}_COPYRIGHT} not found (apt-get install ${${p}_PACKAGE}): "
                        "it states the terms of ${${p}_TITLE}, which the binaries hold")
  endif()
  file(READ "${${p}_COPYRIGHT}" terms)
  string(APPEND notices "\n${rule}\n${${p}_TITLE} ${${p}_VERSION}: ${${p}_COPYRIGHT}\n${rule}\n\n${terms}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${${p}_COPYRIGHT}")
  foreach(license IN LISTS ${p}_COMMON_LICENSES)
    file(READ "/usr/share/common-licenses/${license}" text)
    string(APPEND notices "\n${rule}\n${${p}_TITLE}: /usr/share/common-licenses/${license}\n${rule}\n\n${text}")
  endforeach()
endforeach()
set(KORTAB_NOTICES "${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES")
file(CONFIGURE OUTPUT "${KORTAB_NOTICES}" CONTENT "${notices}" @ONLY)

# The components' part of the SBOM: one SPDX package each.
set(components "[]")
set(index 0)
foreach(name IN LISTS KORTAB_THIRD_PARTY)
  set(p KORTAB_THIRD_PARTY_${name})
  string(JSON components SET "${components}" ${index} "{}")
  foreach(field name title license package version debian_version homepage binaries)
    string(TOUPPER "${field}" upper)
    if(field STREQUAL "name")
      set(value "${name}")
    else()
      set(value "${${p}_${upper}}")
    endif()
    string(JSON components SET "${components}" ${index} ${field} "\"${value}\"")
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()
set(KORTAB_SBOM_COMPONENTS "${PROJECT_BINARY_DIR}/sbom-components.json")
file(CONFIGURE OUTPUT "${KORTAB_SBOM_COMPONENTS}" CONTENT "${components}\n" @ONLY)

# The linker's map of each shipped binary, from which kortab_notices reads
# the archives and start-up files that the link took in.
set(KORTAB_LINK_MAP_DIR "${PROJECT_BINARY_DIR}/link-maps")
file(MAKE_DIRECTORY "${KORTAB_LINK_MAP_DIR}")
foreach(target kortab kortab_cli)
  target_link_options(${target} PRIVATE "LINKER:-Map=${KORTAB_LINK_MAP_DIR}/${target}.map")
endforeach()
