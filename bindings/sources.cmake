# The bindings' sources that the Windows ZIPs carry under bindings/, for
# programs written in other languages than C and C++ (bindings/README.md).
# Included by packaging/packaging.cmake, which installs them, and by the
# package test, which expects them in the ZIP.
set(KORTAB_BINDING_SOURCES
  README.md
  dotnet/Kortab.cs
  dotnet/Example.cs
  pascal/kortab.pas
  python/kortab/__init__.py
  vb/kortab.bas)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  foreach(file IN LISTS KORTAB_BINDING_SOURCES)
    get_filename_component(folder "${file}" DIRECTORY)
    install(FILES "${CMAKE_CURRENT_LIST_DIR}/${file}" DESTINATION "bindings/${folder}"
      COMPONENT client)
  endforeach()
endif()
