# How kortab ships: the shared library's version (soname on Linux, VERSIONINFO
# resource on Windows), `cmake --install` with an exported CMake package and,
# on Linux, a pkg-config file, and the CPack archives. Every version number
# here comes from project(VERSION), the one place it is defined.
# Included from the top CMakeLists.txt after the library and the client.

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
  # The installed client finds the library beside it, wherever the tree is
  # unpacked.
  set_target_properties(kortab_cli PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

install(TARGETS kortab EXPORT kortabTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(TARGETS kortab_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/kortab.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

install(EXPORT kortabTargets
  NAMESPACE kortab::
  DESTINATION "${KORTAB_CMAKE_PACKAGE_DIR}")
configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/kortabConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/kortabConfig.cmake"
  INSTALL_DESTINATION "${KORTAB_CMAKE_PACKAGE_DIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/kortabConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/kortabConfig.cmake"
  "${PROJECT_BINARY_DIR}/kortabConfigVersion.cmake"
  DESTINATION "${KORTAB_CMAKE_PACKAGE_DIR}")

if(WIN32)
  # The README and licence at the root of the archive, as Windows users
  # expect them.
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
    DESTINATION .)
else()
  set(KORTAB_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  file(RELATIVE_PATH KORTAB_PC_PREFIX_FROM_PCDIR
    "/prefix/${KORTAB_PKGCONFIG_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" KORTAB_PC_PREFIX_FROM_PCDIR "${KORTAB_PC_PREFIX_FROM_PCDIR}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/kortab.pc.in"
                 "${PROJECT_BINARY_DIR}/kortab.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/kortab.pc" DESTINATION "${KORTAB_PKGCONFIG_DIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

# Packages: kortab-VERSION-win64.zip and -win32.zip from the cross builds; on Linux
# kortab-VERSION-Linux.tar.gz and kortab_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME kortab)
set(CPACK_PACKAGE_VENDOR "The kortab developers")
set(CPACK_PACKAGE_CONTACT "The kortab developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
# Every binary in a package is stripped; `cmake --install --strip` does the same.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  find_program(KORTAB_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(KORTAB_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)
