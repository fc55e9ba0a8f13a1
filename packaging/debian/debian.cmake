# The Debian packages of a system build (see packaging/packaging.cmake):
#   cmake --build build/debian --target debian_packages
# writes libkortab1, libkortab-dev and kortab, VERSION-REVISION, into
# KORTAB_PACKAGE_DIR (the debian preset: build/packages). The packages themselves are made by build_packages.cmake,
# which the tests run too.

# The Debian revision of this version's packages; the top entry of
# debian/changelog must name VERSION-REVISION.
set(KORTAB_DEBIAN_REVISION 1)
set(KORTAB_PACKAGE_DIR "${PROJECT_BINARY_DIR}/packages" CACHE PATH
  "Where the debian_packages target writes the .deb files")
set(KORTAB_DEBIAN_PACKAGE_ARGS
  -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DVERSION=${PROJECT_VERSION} -DREVISION=${KORTAB_DEBIAN_REVISION}
  -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DSTRIP=${CMAKE_STRIP} -DOBJCOPY=${CMAKE_OBJCOPY} -DREADELF=${CMAKE_READELF}
  -DSOURCE_DATE_EPOCH=${KORTAB_SOURCE_DATE_EPOCH} -DCOMPONENTS=${KORTAB_SBOM_COMPONENTS})

add_custom_target(debian_packages
  COMMAND "${CMAKE_COMMAND}" ${KORTAB_DEBIAN_PACKAGE_ARGS}
          -DWORK_DIR=${PROJECT_BINARY_DIR}/debian-staging
          -DOUTPUT_DIR=${KORTAB_PACKAGE_DIR}
          -P "${CMAKE_CURRENT_LIST_DIR}/build_packages.cmake"
  COMMENT "Making the Debian packages in ${KORTAB_PACKAGE_DIR}"
  VERBATIM)
add_dependencies(debian_packages kortab kortab_cli kortab_man_page)
