# Cross build for 32-bit x86 Windows with MinGW-w64, for client programs that
# are still 32-bit; the tests run under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KORTAB_MINGW_TRIPLET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
