# Makes the Debian packages of a built system build: each component installed,
# stripped, into a tree of its own, with the files Debian asks of every
# package (copyright, changelog, md5sums, control) and, for the library, its
# shlibs, symbols and ldconfig trigger. Run with cmake -P:
#   BUILD_DIR SOURCE_DIR VERSION REVISION LIBDIR STRIP OBJCOPY READELF
#   COMPONENTS  the build's sbom-components.json (packaging/third_party.cmake)
#   SOURCE_DATE_EPOCH  every file's time in the packages (default: as
#               cmake/reproducible.cmake finds it)
#   WORK_DIR    where the trees are staged (emptied first)
#   OUTPUT_DIR  where PACKAGE_VERSION-REVISION_ARCH.deb are written
cmake_minimum_required(VERSION 3.25)

set(maintainer "The kortab developers <maintainers@kortab.example.org>")
set(full_version "${VERSION}-${REVISION}")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(library_package "libkortab${major}")
set(about
  " kortab gives client programs of a card system read-only access to a"
  " dictionary of reference tables: short codes and the French labels that go"
  " with them. The dictionary is read from a file that is verified against its"
  " own SHA-1 digest or, when that file is missing or bad, from a copy built"
  " into the library."
  " .")

# One entry a package: name, component, section, Multi-Arch, summary and the
# last paragraph of the description.
set(runtime_component runtime)
set(runtime_section libs)
set(runtime_multiarch same)
set(runtime_summary "reference tables of a card system's dictionary - shared library")
set(runtime_text " This package holds the shared library.")
set(development_component development)
set(development_section libdevel)
set(development_multiarch same)
set(development_summary "reference tables of a card system's dictionary - development files")
set(development_text
  " This package holds what programs need to be built against the library: the"
  " C header, the link to the shared library, the pkg-config file and the CMake"
  " package.")
set(client_component client)
set(client_section utils)
set(client_multiarch foreign)
set(client_summary "reference tables of a card system's dictionary - command-line client")
set(client_text
  " This package holds the kortab program, which prints versions, tables, rows"
  " and labels from the dictionary, and checks and seals dictionary files.")
set(runtime_name "${library_package}")
set(development_name "libkortab-dev")
set(client_name "kortab")

include("${SOURCE_DIR}/packaging/run_step.cmake")
include("${SOURCE_DIR}/packaging/sbom.cmake")
include("${SOURCE_DIR}/cmake/export_list.cmake")
include("${SOURCE_DIR}/cmake/reproducible.cmake")
if(NOT SOURCE_DATE_EPOCH)
  kortab_source_date_epoch(SOURCE_DATE_EPOCH "${SOURCE_DIR}")
endif()

run("asking dpkg for the architecture" dpkg --print-architecture)
string(STRIP "${run_output}" arch)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}" "${OUTPUT_DIR}")

# The changelog must describe the version that the packages carry.
file(STRINGS "${SOURCE_DIR}/debian/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^kortab \\(${full_version}\\) ")
  message(FATAL_ERROR "debian/changelog begins '${top}'; the packages are ${full_version}")
endif()

# The machine-readable copyright, whose licence text is the project's LICENSE
# less its title and copyright line.
file(READ "${SOURCE_DIR}/LICENSE" license_text)
if(NOT license_text MATCHES "^[^\n]*\n\nCopyright \\(c\\) ([^\n]*)\n\n")
  message(FATAL_ERROR "LICENSE does not begin with its title and a copyright line")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(LENGTH "${CMAKE_MATCH_0}" header_length)
string(SUBSTRING "${license_text}" ${header_length} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text " ${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
set(copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: kortab\n"
  "Upstream-Contact: ${maintainer}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_holder}\n"
  "License: Expat\n")
string(CONCAT copyright ${copyright})

# What the client compiles in of other projects (COMPONENTS, the build's
# sbom-components.json): one more stanza for the program, with each
# component's copyright as its Debian copyright file gives it for its
# Files: *, and each licence's text from that file when it is not Expat.
set(client_copyright "")
set(client_licenses "")
set(licence_paragraphs "")
set(client_comment "")
file(READ "${COMPONENTS}" components)
string(JSON count LENGTH "${components}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON binaries GET "${components}" ${i} binaries)
  if(NOT binaries MATCHES "(^|, )kortab(,|$)")
    continue()
  endif()
  foreach(field title package version debian_version)
    string(JSON ${field} GET "${components}" ${i} ${field})
  endforeach()
  file(READ "/usr/share/doc/${package}/copyright" terms)
  if(NOT terms MATCHES "\nFiles: \\*\nCopyright: ([^\n]*(\n [^\n]*)*)\nLicense: ([^\n]+)\n")
    message(FATAL_ERROR "/usr/share/doc/${package}/copyright has no Files: * stanza")
  endif()
  string(APPEND client_copyright "\n ${CMAKE_MATCH_1}")
  set(short "${CMAKE_MATCH_3}")
  list(APPEND client_licenses "${short}")
  string(APPEND client_comment " ${title} ${version} (${package} ${debian_version}),")
  if(NOT short STREQUAL "Expat" AND NOT short IN_LIST licence_paragraphs)
    if(NOT terms MATCHES "\n(License: ${short}\n [^\n]*(\n [^\n]*)*)")
      message(FATAL_ERROR "/usr/share/doc/${package}/copyright has no text of ${short}")
    endif()
    list(APPEND licence_paragraphs "${short}")
    set("text_of_${short}" "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(client_licenses)
  list(REMOVE_DUPLICATES client_licenses)
  list(PREPEND client_licenses Expat)
  list(REMOVE_DUPLICATES client_licenses)
  list(JOIN client_licenses " and " client_license)
  string(REGEX REPLACE ",$" "" client_comment "${client_comment}")
  string(APPEND copyright "\nFiles: usr/bin/kortab\n"
    "Copyright: ${copyright_holder}${client_copyright}\n"
    "License: ${client_license}\n"
    "Comment: The kortab program compiles in the header-only libraries${client_comment}.\n"
    " THIRD-PARTY-NOTICES, beside this file, quotes their Debian copyright files whole.\n")
endif()
string(APPEND copyright "\nLicense: Expat\n${license_text}\n")
foreach(short IN LISTS licence_paragraphs)
  string(APPEND copyright "\n${text_of_${short}}\n")
endforeach()
execute_process(COMMAND gzip -9 -n -c "${SOURCE_DIR}/debian/changelog"
                OUTPUT_FILE "${WORK_DIR}/changelog.Debian.gz" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip cannot compress debian/changelog")
endif()
# The upstream changelog, which every package carries as changelog.gz.
execute_process(COMMAND gzip -9 -n -c "${SOURCE_DIR}/CHANGELOG.md"
                OUTPUT_FILE "${WORK_DIR}/changelog.gz" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip cannot compress CHANGELOG.md")
endif()

# split_debug(BINARY NAME): copies BINARY's debug information into the tree of
# NAME-dbgsym as usr/lib/debug/.build-id/XX/REST.debug, and adds the build ID
# to that package's list.
function(split_debug binary name)
  run("reading the build ID of ${binary}" "${READELF}" -n "${binary}")
  if(NOT run_output MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${binary} has no build ID:\n${run_output}")
  endif()
  set(debug_dir "${WORK_DIR}/${name}-dbgsym/usr/lib/debug/.build-id/${CMAKE_MATCH_1}")
  file(MAKE_DIRECTORY "${debug_dir}")
  set(debug_file "${debug_dir}/${CMAKE_MATCH_2}.debug")
  run("keeping the debug information of ${binary}" "${OBJCOPY}" --only-keep-debug
      --compress-debug-sections "${binary}" "${debug_file}")
  set_property(GLOBAL APPEND PROPERTY "build_ids_${name}" "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  set_property(GLOBAL PROPERTY "last_debug_file" "${debug_file}")
endfunction()

# link_debug(BINARY): names, in the stripped BINARY, the debug file that
# split_debug made last.
function(link_debug binary)
  get_property(debug_file GLOBAL PROPERTY "last_debug_file")
  run("linking ${binary} to its debug file" "${OBJCOPY}" "--add-gnu-debuglink=${debug_file}"
      "${binary}")
endfunction()

# stage(KIND): installs the component of KIND into WORK_DIR/NAME and adds the
# documentation files that every package carries.
function(stage kind)
  set(name "${${kind}_name}")
  set(root "${WORK_DIR}/${name}")
  run("installing the ${${kind}_component} component" "${CMAKE_COMMAND}" -E env "DESTDIR=${root}"
      "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component "${${kind}_component}")
  # Stripped as Debian strips: no symbols, and no compiler notes either. The
  # debug information goes to NAME-dbgsym, under the binary's build ID, where
  # debuggers look for it.
  file(GLOB programs "${root}/usr/bin/*")
  foreach(program IN LISTS programs)
    split_debug("${program}" "${name}")
    run("stripping ${program}" "${STRIP}" --remove-section=.comment --remove-section=.note
        "${program}")
    link_debug("${program}")
  endforeach()
  file(GLOB libraries "${root}/usr/${LIBDIR}/*.so.*")
  foreach(library IN LISTS libraries)
    if(NOT IS_SYMLINK "${library}")
      split_debug("${library}" "${name}")
      run("stripping ${library}" "${STRIP}" --remove-section=.comment --remove-section=.note
          --strip-unneeded "${library}")
      link_debug("${library}")
    endif()
  endforeach()
  set(doc "${root}/usr/share/doc/${name}")
  file(MAKE_DIRECTORY "${doc}")
  file(WRITE "${doc}/copyright" "${copyright}")
  file(COPY_FILE "${WORK_DIR}/changelog.Debian.gz" "${doc}/changelog.Debian.gz")
  file(COPY_FILE "${WORK_DIR}/changelog.gz" "${doc}/changelog.gz")
  set(overrides "${SOURCE_DIR}/debian/${name}.lintian-overrides")
  if(EXISTS "${overrides}")
    file(MAKE_DIRECTORY "${root}/usr/share/lintian/overrides")
    file(COPY_FILE "${overrides}" "${root}/usr/share/lintian/overrides/${name}")
  endif()
endfunction()

foreach(kind runtime development client)
  stage(${kind})
endforeach()
# The client owns the folder where the library reads its dictionary, empty
# (0755 root:root, as build_deb makes every folder), so that kortab install
# has its place on a system installed from the packages.
file(MAKE_DIRECTORY "${WORK_DIR}/${client_name}/var/lib/velmora/qem/coffre")
set(library_root "${WORK_DIR}/${runtime_name}")
set(library_dir "${library_root}/usr/${LIBDIR}")

# The library's control files. shlibs names the package that a program linked
# against the soname depends on; symbols does so export by export, from the
# one list of exports.
set(runtime_control "${library_root}/DEBIAN")
file(MAKE_DIRECTORY "${runtime_control}")
file(WRITE "${runtime_control}/shlibs" "libkortab ${major} ${library_package} (>= ${VERSION})\n")
kortab_read_export_list("${SOURCE_DIR}/src/api/kortab.def" exports ordinals)
set(symbols "libkortab.so.${major} ${library_package} #MINVER#\n* Build-Depends-Package: libkortab-dev\n")
list(SORT exports)
foreach(export IN LISTS exports)
  string(APPEND symbols " ${export}@Base ${VERSION}\n")
endforeach()
file(WRITE "${runtime_control}/symbols" "${symbols}")
# ldconfig runs once, after every package of a transaction is unpacked.
file(WRITE "${runtime_control}/triggers" "activate-noawait ldconfig\n")

# The packages' dependencies on shared libraries, as dpkg-shlibdeps finds
# them; the client's on this library comes from its shlibs file above.
set(shlibdeps "${WORK_DIR}/shlibdeps")
file(MAKE_DIRECTORY "${shlibdeps}/debian")
file(WRITE "${shlibdeps}/debian/control"
  "Source: kortab\n\nPackage: ${runtime_name}\nArchitecture: any\n\n"
  "Package: ${client_name}\nArchitecture: any\n")
file(COPY_FILE "${runtime_control}/shlibs" "${shlibdeps}/debian/shlibs.local")
# shlibdeps(BINARY VARIABLE): VARIABLE = the Depends of a package holding BINARY.
function(shlibdeps binary variable)
  execute_process(COMMAND dpkg-shlibdeps -O "-l${library_dir}" "-e${binary}"
                  WORKING_DIRECTORY "${shlibdeps}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps failed for ${binary} (${code}):\n${out}\n${err}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
shlibdeps("${library_dir}/libkortab.so.${VERSION}" runtime_depends)
shlibdeps("${WORK_DIR}/${client_name}/usr/bin/kortab" client_depends)
set(development_depends "${library_package} (= ${full_version})")

# build_deb(NAME FIELDS...): the .deb of the tree staged for NAME, with the
# control fields FIELDS ("Field: value" each) followed by Installed-Size, the
# md5sums, and the modes Debian expects.
function(build_deb name)
  set(root "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${root}/DEBIAN")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  list(SORT entries)
  set(md5sums "")
  set(size 0)
  foreach(entry IN LISTS entries)
    set(path "${root}/${entry}")
    if(entry MATCHES "^DEBIAN(/|$)")
      if(NOT IS_DIRECTORY "${path}")
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      endif()
      continue()
    endif()
    math(EXPR size "${size} + 1")
    if(IS_SYMLINK "${path}")
      continue()
    elseif(IS_DIRECTORY "${path}")
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      if(entry MATCHES "^usr/bin/")
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      else()
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      endif()
      file(MD5 "${path}" sum)
      string(APPEND md5sums "${sum}  ${entry}\n")
      file(SIZE "${path}" bytes)
      math(EXPR size "${size} - 1 + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")

  set(control "")
  foreach(field IN LISTS ARGN)
    string(APPEND control "${field}\n")
  endforeach()
  string(APPEND control "Installed-Size: ${size}\n")
  file(WRITE "${root}/DEBIAN/control" "${control}")
  file(CHMOD "${root}/DEBIAN/control" "${root}/DEBIAN/md5sums"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # The tree's own folder and DEBIAN are members too; their modes and every
  # member's time are the same under any umask and at any hour. dpkg-deb
  # sorts the members, gives them to root and dates its ar members from
  # SOURCE_DATE_EPOCH.
  file(CHMOD "${root}" "${root}/DEBIAN" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  run("dating the files of ${name}" touch -h -d "@${SOURCE_DATE_EPOCH}" "${root}" ${entries})
  set(deb "${OUTPUT_DIR}/${name}_${full_version}_${arch}.deb")
  run("dpkg-deb for ${name}" "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH}"
      dpkg-deb --root-owner-group -Zxz --build "${root}" "${deb}")
  message(STATUS "${deb}")
  # Its SBOM beside it: the client's package (and its debug symbols) holds
  # the components compiled into the program.
  set(selection none)
  if(name MATCHES "^${client_name}(-dbgsym)?$")
    set(selection kortab)
  endif()
  kortab_sbom("${deb}" "${OUTPUT_DIR}/${name}_${full_version}_${arch}.spdx.json" "${full_version}"
              "${SOURCE_DATE_EPOCH}" "${COMPONENTS}" ${selection})
endfunction()

# package(KIND): the package of KIND and, when its binaries had debug
# information, its NAME-dbgsym, as Debian builds them automatically.
function(package kind)
  set(name "${${kind}_name}")
  set(description "${${kind}_summary}")
  foreach(line IN LISTS about ${kind}_text)
    string(APPEND description "\n${line}")
  endforeach()
  set(common "Source: kortab" "Version: ${full_version}" "Architecture: ${arch}"
             "Maintainer: ${maintainer}")
  build_deb(${name} "Package: ${name}" ${common} "Multi-Arch: ${${kind}_multiarch}"
            "Depends: ${${kind}_depends}" "Section: ${${kind}_section}" "Priority: optional"
            "Description: ${description}")

  get_property(build_ids GLOBAL PROPERTY "build_ids_${name}")
  if(build_ids)
    set(debug_root "${WORK_DIR}/${name}-dbgsym")
    file(MAKE_DIRECTORY "${debug_root}/usr/share/doc")
    file(CREATE_LINK "${name}" "${debug_root}/usr/share/doc/${name}-dbgsym" SYMBOLIC)
    set(multiarch "")
    if(${kind}_multiarch STREQUAL "same")
      set(multiarch "Multi-Arch: same")
    endif()
    list(JOIN build_ids " " build_ids)
    build_deb(${name}-dbgsym "Package: ${name}-dbgsym" ${common} ${multiarch}
              "Auto-Built-Package: debug-symbols" "Depends: ${name} (= ${full_version})"
              "Section: debug" "Priority: optional" "Description: debug symbols for ${name}"
              "Build-Ids: ${build_ids}")
  endif()
endfunction()

foreach(kind runtime development client)
  package(${kind})
endforeach()
