# How kortab ships: the shared library's version (soname on Linux, VERSIONINFO
# resource on Windows), `cmake --install` with an exported CMake package and,
# on Linux, a pkg-config file, and the CPack archives. Every version number
# here comes from project(VERSION), the one place it is defined.
# Included from the top CMakeLists.txt after the library and the client.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORTAB_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/kortab")

if(WIN32)
  # File and product version, description and original name in the DLL's
  # properties; the 32-bit DLL says so in its description.
  enable_language(RC)
  set(KORTAB_FILE_DESCRIPTION "${PROJECT_DESCRIPTION}")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    string(APPEND KORTAB_FILE_DESCRIPTION " (32-bit x86)")
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/src/api/kortab.rc.in"
                 "${PROJECT_BINARY_DIR}/src/kortab.rc" @ONLY)
  target_sources(kortab PRIVATE "${PROJECT_BINARY_DIR}/src/kortab.rc")
else()
  set_target_properties(kortab PROPERTIES
    VERSION "${PROJECT_VERSION}"
    SOVERSION "${PROJECT_VERSION_MAJOR}")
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
  # The export list, from which an MSVC user makes kortab.lib, and the README
  # and licence at the root of the archive, as Windows users expect them.
  install(FILES "${PROJECT_SOURCE_DIR}/src/api/kortab.def"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}")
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

# Packages: kortab-VERSION-win64.zip or -win32.zip from the cross builds; on Linux
# kortab-VERSION-Linux.tar.gz and kortab_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME kortab)
set(CPACK_PACKAGE_VENDOR "The kortab developers")
set(CPACK_PACKAGE_CONTACT "The kortab developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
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
