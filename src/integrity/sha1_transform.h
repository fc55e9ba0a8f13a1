// The compression function of SHA-1 (FIPS 180-1): one block of sixteen
// message words, as big-endian words already, added into the five chaining
// words. The words themselves are left unchanged: the caller may transform
// them again after changing a few of them.
#pragma once

#include <cstdint>

namespace kortab {

// Whichever form the processor runs: the SHA extensions on x86 (64- and
// 32-bit) when it has them and the system keeps their registers, the
// portable form otherwise. The choice is made once, at the first call.
void Sha1Compress(uint32_t state[5], const uint32_t words[16]);

// The portable form, on every target.
void Sha1CompressPortable(uint32_t state[5], const uint32_t words[16]);

#if defined(__x86_64__) || defined(__i386__)
#define KORTAB_SHA_EXTENSIONS 1
// For the functions in the SHA extensions' and SSSE3's forms that plain code
// calls: a 32-bit caller may leave the stack aligned to 4 bytes only (the
// system's convention there), and the compiler keeps SSE values on it with
// aligned moves, so such a function aligns its own frame.
#if defined(__i386__)
#define KORTAB_ALIGN_OWN_STACK __attribute__((force_align_arg_pointer))
#else
#define KORTAB_ALIGN_OWN_STACK
#endif
// Whether the processor has the SHA extensions and the system keeps the SSE
// registers that they work in (always so on x86-64).
bool Sha1ShaExtensionsAvailable();
// The form with the SHA extensions; only where Sha1ShaExtensionsAvailable().
void Sha1CompressShaExtensions(uint32_t state[5], const uint32_t words[16]);
#else
#define KORTAB_SHA_EXTENSIONS 0
#endif

}  // namespace kortab
