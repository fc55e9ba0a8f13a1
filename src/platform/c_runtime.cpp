// The parts of the platform that the C runtime gives alike on every system:
// buffered streams once opened.
#include <cstdio>

#include "platform/platform.h"

namespace kortab::platform {

namespace {
std::FILE* File(Stream* stream) { return reinterpret_cast<std::FILE*>(stream); }
}  // namespace

// The loader reads its stream a byte at a time, and only the thread that
// opened it, holding the load lock, ever touches it: the forms that skip the
// stream's own lock at every byte are used (msvcrt's _fgetc_nolock, which
// MinGW-w64 spells out over the stream's buffer, and POSIX getc_unlocked).
#if defined(_WIN32)
#define KORTAB_GET_BYTE(file) _fgetc_nolock(file)
#else
#define KORTAB_GET_BYTE(file) getc_unlocked(file)
#endif

int ReadStreamByte(Stream* stream) { return KORTAB_GET_BYTE(File(stream)); }

// The buffer never overlaps the stream's own record, which lets the compiler
// keep the stream's buffer position in a register between bytes.
std::size_t ReadStreamBytesTo(Stream* stream, unsigned char* __restrict buffer, std::size_t count,
                              unsigned char stop) {
  std::FILE* file = File(stream);
  std::size_t read = 0;
  while (read < count) {
    int value = KORTAB_GET_BYTE(file);
    if (value < 0) break;
    buffer[read++] = static_cast<unsigned char>(value);
    if (value == stop) break;
  }
  return read;
}

#undef KORTAB_GET_BYTE

#if defined(_WIN32)

bool StreamAtEnd(Stream* stream) { return std::feof(File(stream)) != 0; }
#else
bool StreamAtEnd(Stream* stream) { return feof_unlocked(File(stream)) != 0; }
#endif

std::size_t ReadStreamBlock(Stream* stream, void* buffer, std::size_t count) {
  return std::fread(buffer, 1, count, File(stream));
}

bool StreamHasError(Stream* stream) { return std::ferror(File(stream)) != 0; }

int CloseStream(Stream* stream) { return std::fclose(File(stream)); }

}  // namespace kortab::platform
