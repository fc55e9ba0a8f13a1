# The hardening that every shipped build gets, whoever configures it: the
# presets, the README's plain `cmake --install`, the Debian packages and both
# Windows cross builds. It is what Debian's dpkg-buildflags gives with
# hardening=+all for C and C++ on these targets:
#   -fstack-protector-strong      a canary in every function with an array or
#                                 an address taken of a local
#   -D_FORTIFY_SOURCE=2           the checked forms of the C library's copies,
#                                 which need optimisation (not in Debug)
#   -fstack-clash-protection      probes for large stack frames, when the
#                                 compiler has the option (ELF)
#   -z relro -z now (ELF)         the relocations read-only after load, every
#                                 symbol bound at load
# MinGW's stack protector lives in libssp, which is linked statically like
# the rest of the runtime. The PE files keep the address-space layout
# randomisation and no-execute flags that the linker sets by default; the
# test of the shipped binaries (tests/checks/check_hardening.cmake) reads
# each of them back.
# Not with the sanitizers, whose builds do not ship and whose own
# instrumentation would sit beside it.
include(CheckCCompilerFlag)

add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
# Windows probes every page of a large frame already (___chkstk, which the
# compiler calls for any frame beyond a page), and MinGW's GCC 12 accepts
# -fstack-clash-protection but fails on it with its SEH unwind tables.
if(NOT WIN32)
  check_c_compiler_flag(-fstack-clash-protection KORTAB_HAS_STACK_CLASH_PROTECTION)
  if(KORTAB_HAS_STACK_CLASH_PROTECTION)
    add_compile_options(-fstack-clash-protection)
  endif()
endif()

if(WIN32)
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
  endif()
else()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
