# How kortab ships: the shared library's version (soname on Linux, VERSIONINFO
# resource on Windows), `cmake --install` with an exported CMake package and,
# on Linux, a pkg-config file, the man page and the bash completion; the CPack
# archives, and on Linux the Debian packages. Every version number here comes
# from project(VERSION), the one place it is defined.
# Included from the top CMakeLists.txt after the library and the client.
#
# Every file belongs to one of three components, which the Debian packages
# follow: runtime (the shared library), development (header, link, pkg-config
# file, CMake package) and client (the kortab program, its man page and
# completion).
#
# A Linux build configured for the prefix /usr is a system build, as the
# Debian packages want it: the library in the multiarch folder, no run-time
# search path in the client, a pkg-config file that names /usr. Any other
# prefix gives a tree that works wherever it is unpacked.

if(NOT WIN32 AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(KORTAB_SYSTEM_BUILD ON)
else()
  set(KORTAB_SYSTEM_BUILD OFF)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORTAB_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/kortab")

# kortab_version_resource(TARGET FILE_NAME FILE_TYPE DESCRIPTION): file and
# product version, description and original name in the properties of one
# Windows binary (FILE_TYPE VFT_DLL or VFT_APP).
function(kortab_version_resource target original_name file_type description)
  set(internal_name kortab)
  set(rc "${PROJECT_BINARY_DIR}/version/${original_name}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

# kortab_windows_package(SYSTEM_NAME MACHINE DEF [IMPORT_LIST LIST KILL_AT]):
# what the ZIP of a Windows build holds beyond the library's own files:
# kortab.lib, the import library that MSVC links, made from the export list DEF
# for MACHINE (dlltool's -m), and DEF itself as lib/kortab.def. IMPORT_LIST,
# when given, is the list that kortab.lib is made from instead, and KILL_AT
# has dlltool take the stdcall decoration off its names for the DLL's side.
# The ZIP is kortab-VERSION-SYSTEM_NAME.zip.
function(kortab_windows_package system_name machine def)
  cmake_parse_arguments(PARSE_ARGV 3 arg "KILL_AT" "IMPORT_LIST" "")
  set(import_list "${def}")
  if(arg_IMPORT_LIST)
    set(import_list "${arg_IMPORT_LIST}")
  endif()
  set(kill_at "")
  if(arg_KILL_AT)
    set(kill_at -k)
  endif()
  find_program(KORTAB_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 "${CMAKE_DLLTOOL}" REQUIRED)
  set(import_library "${PROJECT_BINARY_DIR}/kortab.lib")
  add_custom_command(OUTPUT "${import_library}"
    COMMAND "${KORTAB_DLLTOOL}" -m "${machine}" ${kill_at} -d "${import_list}" -l "${import_library}"
    DEPENDS "${import_list}" kortab
    COMMENT "Making kortab.lib, the MSVC import library, from the export list"
    VERBATIM)
  add_custom_target(kortab_msvc_import_library ALL DEPENDS "${import_library}")
  install(FILES "${import_library}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  install(FILES "${def}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" RENAME kortab.def)
  set(CPACK_SYSTEM_NAME "${system_name}" PARENT_SCOPE)
  set(KORTAB_WINDOWS_SYSTEM_NAME "${system_name}" PARENT_SCOPE)
endfunction()

if(WIN32)
  # The shipped binaries' objects always carry debug information: the ZIPs'
  # binaries are stripped, their debug information in the -dbg ZIPs
  # (cpack_windows_binaries.cmake).
  foreach(target kortab kortab_api kortab_core kortab_platform kortab_client kortab_cli)
    target_compile_options(${target} PRIVATE -g)
  endforeach()
  # The time in the binaries' headers.
  set_property(TARGET kortab kortab_cli APPEND PROPERTY LINK_DEPENDS "${KORTAB_SOURCE_DATE_EPOCH_FILE}")
  # The image version in their PE headers is the project's major.minor.
  # CMake takes the DLL's from VERSION; a program's VERSION would also name
  # the file after it, so the program's is given after CMake's own 0.0.
  set_target_properties(kortab PROPERTIES VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
  target_link_libraries(kortab_cli PRIVATE
    "-Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR}")
  enable_language(RC)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(architecture "")
  else()
    # The 32-bit binaries say so in their properties.
    set(architecture " (32-bit x86)")
  endif()
  kortab_version_resource(kortab kortab.dll VFT_DLL "${PROJECT_DESCRIPTION}${architecture}")
  kortab_version_resource(kortab_cli kortab.exe VFT_APP
    "The dictionary's tables from the command line${architecture}")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    kortab_windows_package(win64 i386:x86-64 "${KORTAB_DEF}")
  else()
    # kortab.lib from the decorated list, as the DLL's own import library is;
    # the ZIP's kortab.def is the list for MSVC's lib /def.
    kortab_windows_package(win32 i386 "${KORTAB_X86_MSVC_DEF}"
      IMPORT_LIST "${KORTAB_X86_DEF}" KILL_AT)
  endif()
else()
  if(NOT KORTAB_SYSTEM_BUILD)
    # The installed client finds the library beside it, wherever the tree is
    # unpacked.
    set_target_properties(kortab_cli PROPERTIES
      INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
endif()

# A shared library is read, not run: no execute bit.
install(TARGETS kortab EXPORT kortabTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
    NAMELINK_COMPONENT development
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(TARGETS kortab_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT client)
install(FILES "${PROJECT_SOURCE_DIR}/include/kortab.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)

install(EXPORT kortabTargets
  NAMESPACE kortab::
  DESTINATION "${KORTAB_CMAKE_PACKAGE_DIR}"
  COMPONENT development)
configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/packaging/kortabConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/kortabConfig.cmake"
  INSTALL_DESTINATION "${KORTAB_CMAKE_PACKAGE_DIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/kortabConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/kortabConfig.cmake"
  "${PROJECT_BINARY_DIR}/kortabConfigVersion.cmake"
  DESTINATION "${KORTAB_CMAKE_PACKAGE_DIR}"
  COMPONENT development)

# THIRD-PARTY-NOTICES, with what the binaries hold of other projects.
include("${PROJECT_SOURCE_DIR}/packaging/third_party.cmake")

if(WIN32)
  # The README, licence, notices and changelog at the root of the archive,
  # as Windows users expect them.
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
    "${KORTAB_NOTICES}" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
    DESTINATION . COMPONENT client)
  # The .NET, Python, Pascal and Visual Basic bindings, as sources.
  include("${PROJECT_SOURCE_DIR}/bindings/sources.cmake")
else()
  set(KORTAB_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  if(KORTAB_SYSTEM_BUILD)
    # A fixed prefix, to which pkg-config adds PKG_CONFIG_SYSROOT_DIR.
    set(KORTAB_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    # Relocatable: the prefix is found from where the file lies.
    file(RELATIVE_PATH prefix_from_pcdir "/prefix/${KORTAB_PKGCONFIG_DIR}" "/prefix")
    string(REGEX REPLACE "/$" "" prefix_from_pcdir "${prefix_from_pcdir}")
    set(KORTAB_PC_PREFIX "\${pcfiledir}/${prefix_from_pcdir}")
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/packaging/kortab.pc.in"
                 "${PROJECT_BINARY_DIR}/kortab.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/kortab.pc" DESTINATION "${KORTAB_PKGCONFIG_DIR}"
    COMPONENT development)

  # The man page, from its scdoc source, compressed as man(1) and Debian
  # expect it; the bash completion under the name bash-completion loads on
  # demand. Only a build that neither packages nor tests may go without scdoc.
  find_program(KORTAB_SCDOC scdoc)
  if(NOT KORTAB_SCDOC AND (KORTAB_PACKAGE_TESTS OR KORTAB_SYSTEM_BUILD))
    message(FATAL_ERROR "scdoc not found (apt-get install scdoc): it makes the man page kortab(1)")
  endif()
  if(KORTAB_SCDOC)
    find_program(KORTAB_GZIP gzip REQUIRED)
    set(man_source "${PROJECT_SOURCE_DIR}/tools/kortab.1.scd")
    set(KORTAB_MAN_PAGE "${PROJECT_BINARY_DIR}/man/kortab.1")
    add_custom_command(OUTPUT "${KORTAB_MAN_PAGE}" "${KORTAB_MAN_PAGE}.gz"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
      # scdoc dates the page from SOURCE_DATE_EPOCH.
      COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${KORTAB_SOURCE_DATE_EPOCH}"
              "${CMAKE_COMMAND}" "-DSCDOC=${KORTAB_SCDOC}" "-DSOURCE=${man_source}" "-DPAGE=${KORTAB_MAN_PAGE}"
              -P "${PROJECT_SOURCE_DIR}/tools/kortab-man-page.cmake"
      COMMAND "${KORTAB_GZIP}" -9 -n -c "${KORTAB_MAN_PAGE}" > "${KORTAB_MAN_PAGE}.gz"
      DEPENDS "${man_source}" "${PROJECT_SOURCE_DIR}/tools/kortab-man-page.cmake"
              "${KORTAB_SOURCE_DATE_EPOCH_FILE}"
      COMMENT "Making the man page kortab(1)")
    add_custom_target(kortab_man_page ALL DEPENDS "${KORTAB_MAN_PAGE}" "${KORTAB_MAN_PAGE}.gz")
    install(FILES "${KORTAB_MAN_PAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
      COMPONENT client)
  else()
    message(WARNING "scdoc not found: the build makes no man page")
  endif()
  install(FILES "${PROJECT_SOURCE_DIR}/tools/kortab-completion.bash"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME kortab
    COMPONENT client)

  if(KORTAB_SYSTEM_BUILD)
    include("${PROJECT_SOURCE_DIR}/packaging/debian/debian.cmake")
    # The packages carry LICENSE in their copyright file and the changelog
    # as changelog.gz (build_packages.cmake); the client's, the notices.
    install(FILES "${KORTAB_NOTICES}" DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT client)
  else()
    install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
      "${KORTAB_NOTICES}" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
      DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT client)
  endif()
endif()

# The source tarball, kortab-VERSION.tar.gz of what is committed, and its
# SBOM, in KORTAB_SOURCE_PACKAGE_DIR:
#   cmake --build BUILD --target source_tarball
set(KORTAB_SOURCE_PACKAGE_DIR "${PROJECT_BINARY_DIR}/source-package" CACHE PATH
  "Where the source_tarball target writes the source tarball")
add_custom_target(source_tarball
  COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DOUTPUT_DIR=${KORTAB_SOURCE_PACKAGE_DIR}
          -P "${PROJECT_SOURCE_DIR}/packaging/source_tarball.cmake"
  COMMENT "Making the source tarball in ${KORTAB_SOURCE_PACKAGE_DIR}"
  VERBATIM)

# The archives: kortab-VERSION-win64.zip and kortab-VERSION-win32.zip from the
# 64-bit and 32-bit cross builds, kortab-VERSION-Linux.tar.gz from a Linux build.
set(CPACK_PACKAGE_NAME kortab)
set(CPACK_PACKAGE_VENDOR "The kortab developers")
set(CPACK_PACKAGE_CONTACT "The kortab developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
# Every binary in a package is stripped; `cmake --install --strip` does the same.
# A Windows build's binaries are stripped by cpack_windows_binaries.cmake,
# which first keeps their debug information for the -dbg ZIP.
if(WIN32)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()
set(KORTAB_SIGN_COMMAND "" CACHE STRING
  "A command that signs a Windows binary in place, run on each shipped .dll and .exe after \
stripping and before zipping, with the binary's path as its last argument (a list)")
set(CPACK_KORTAB_SIGN_COMMAND "${KORTAB_SIGN_COMMAND}")
set(CPACK_KORTAB_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_KORTAB_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_KORTAB_STRIP "${CMAKE_STRIP}")
set(CPACK_KORTAB_SBOM_COMPONENTS "${KORTAB_SBOM_COMPONENTS}")
# Every member of an archive carries the artefacts' time (CPack reads it from
# SOURCE_DATE_EPOCH, which cpack_options.cmake sets when it is not set).
set(CPACK_KORTAB_SOURCE_DATE_EPOCH "${KORTAB_SOURCE_DATE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake")
# The members' modes do not follow the umask (CPack makes its folders with it).
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/cpack_staging.cmake")
if(WIN32)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/cpack_windows_binaries.cmake")
endif()
# Nor does their order follow the file system's (CPack takes it from there).
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/cpack_sorted.cmake")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
