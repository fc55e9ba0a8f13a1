// The parts of the platform that the C runtime gives alike on every system:
// buffered streams once opened.
#include "platform/c_runtime.h"

#include <cstdio>
#include <cstdlib>

namespace kortab::platform {

// The stream's record: the C runtime's stream and, right after the record,
// the buffer that the stream was given, if any; both go at the close.
struct Stream {
  std::FILE* file;
};

namespace {

std::FILE* File(Stream* stream) { return stream->file; }

// A load has two streams open at once, the first reading's and the
// verification's, beside the store. With 64 KiB each, a load of a 64 KiB
// file took the heap past what the C library keeps at its top after a
// release (128 KiB on glibc), so that every unload gave the heap back to the
// system and every load faulted it in again. Both readers take their bytes
// in blocks of their own, of 16 KiB and 8 KiB: a read of at least the
// buffer's size goes from the file straight into the reader's block, so at
// 8 KiB neither reader's bytes are copied through the buffer, which is never
// touched then, and the load's bytes take that much less of the processor's
// caches.
constexpr std::size_t kSmallestBuffer = 4096;
constexpr std::size_t kLargestBuffer = 8 * 1024;

}  // namespace

Stream* AdoptStream(std::FILE* file, std::size_t size) {
  std::size_t buffer_size = 0;
  if (size != 0) buffer_size = size < kSmallestBuffer ? kSmallestBuffer : size > kLargestBuffer ? kLargestBuffer : size;
  auto* stream = static_cast<Stream*>(std::malloc(sizeof(Stream) + buffer_size));
  if (stream == nullptr && buffer_size != 0) {
    // Without the buffer, the C runtime's own.
    buffer_size = 0;
    stream = static_cast<Stream*>(std::malloc(sizeof(Stream)));
  }
  if (stream == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  stream->file = file;
  if (buffer_size != 0) {
    // Refused only for a bad mode or size, which these are not; the stream
    // keeps the C runtime's buffer then.
    std::setvbuf(file, reinterpret_cast<char*>(stream + 1), _IOFBF, buffer_size);
  }
  return stream;
}

int ReadStreamByte(Stream* stream) {
  // Only the thread that opened a stream ever reads it (the loader's, under
  // the load lock): the forms that skip the stream's own lock are used.
#if defined(_WIN32)
  return _fgetc_nolock(File(stream));
#else
  return getc_unlocked(File(stream));
#endif
}

std::size_t ReadStreamBytes(Stream* stream, void* buffer, std::size_t count) {
#if defined(_WIN32)
  return std::fread(buffer, 1, count, File(stream));
#else
  return fread_unlocked(buffer, 1, count, File(stream));
#endif
}

#if defined(_WIN32)

bool StreamAtEnd(Stream* stream) { return std::feof(File(stream)) != 0; }
#else
bool StreamAtEnd(Stream* stream) { return feof_unlocked(File(stream)) != 0; }
#endif

std::size_t ReadStreamBlock(Stream* stream, void* buffer, std::size_t count) {
  return std::fread(buffer, 1, count, File(stream));
}

bool StreamHasError(Stream* stream) { return std::ferror(File(stream)) != 0; }

bool RewindStream(Stream* stream) {
  if (std::fseek(File(stream), 0, SEEK_SET) != 0) return false;
  std::clearerr(File(stream));
  return true;
}

std::FILE* StreamFile(Stream* stream) { return File(stream); }

int CloseStream(Stream* stream) {
  const int result = std::fclose(File(stream));
  std::free(stream);
  return result;
}

}  // namespace kortab::platform
