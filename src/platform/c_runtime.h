// The C runtime's streams as the platform hands them out, for the two
// systems' OpenStream.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/platform.h"

namespace kortab::platform {

// A stream on `file`, opened already. With `size`, the file's length when it
// is known (0 otherwise), the stream gets a buffer that takes the file in a
// few reads, up to 8 KiB, in place of the C runtime's default of a few KiB;
// the C runtime then asks the file for nothing more before its first read.
// Null, with the file closed, when not even the stream's record can be had,
// as fopen itself gives when it runs out of memory.
Stream* AdoptStream(std::FILE* file, std::size_t size);

// The C runtime's stream under `stream`, for what the system tells of its file.
std::FILE* StreamFile(Stream* stream);

}  // namespace kortab::platform
