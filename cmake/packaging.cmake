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

# kortab_windows_package(SYSTEM_NAME MACHINE DEF): what the ZIP of a Windows
# build holds beyond the library's own files: kortab.lib, the import library
# that MSVC links, made from the export list DEF for MACHINE (dlltool's -m),
# and DEF itself as lib/kortab.def. The ZIP is kortab-VERSION-SYSTEM_NAME.zip.
function(kortab_windows_package system_name machine def)
  find_program(KORTAB_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 "${CMAKE_DLLTOOL}" REQUIRED)
  set(import_library "${PROJECT_BINARY_DIR}/kortab.lib")
  add_custom_command(OUTPUT "${import_library}"
    COMMAND "${KORTAB_DLLTOOL}" -m "${machine}" -d "${def}" -l "${import_library}"
    DEPENDS "${def}"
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
  kortab_version_resource(kortab kortab.dll VFT_DLL "${PROJECT_DESCRIPTION}")
  kortab_version_resource(kortab_cli kortab.exe VFT_APP
    "The dictionary's tables from the command line")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    kortab_windows_package(win64 i386:x86-64 "${KORTAB_DEF}")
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

# Packages: kortab-VERSION-win64.zip from the 64-bit cross build; on Linux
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
