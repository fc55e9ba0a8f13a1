# What the two MinGW-w64 toolchain files share; each sets KORTAB_MINGW_TRIPLET
# (and CMAKE_SYSTEM_PROCESSOR) and includes this file. The posix threads model
# is the one the library's load lock is built on; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KORTAB_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORTAB_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORTAB_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORTAB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links the C and C++ runtimes and winpthread statically, so the
# DLL and the programs need nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# wine-run.sh picks the Wine loader that matches each program's architecture.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../wine/wine-run.sh")
