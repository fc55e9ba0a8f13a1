// Where the dictionary file is found, and its stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace kortab {

constexpr std::size_t kFileNameSize = 256;  // 255 characters and the NUL

// One step of the search, as LocateDictionaryFile reports it to a caller that
// asks (the maintainer's "where"); the loader never asks.
enum class SearchStep : uint16_t {
  kCommonFolder,    // `text`: the folder the folder service named
  kFallbackFolder,  // the service named no usable folder; `text`: the fallback for the version
  kCoffreFolder,    // `text`: the coffre folder; `found`: whether it can be listed
  kWindowsFolder,   // `text`: WINDIR's value; `found`: whether it is usable as the last resort
                    // (set and absolute); whether the folder exists is not looked at
  kFileName,        // `text`: the file name the search ends with
  kTooLong,         // a text would not fit its limit: no name is formed
};

struct SearchEvent {
  SearchStep step;
  bool found;
  uint32_t length;          // the text's length; more than strlen(text) when it was cut
  char text[kFileNameSize]; // the text, cut to 255 characters when longer
};

constexpr uint16_t kMaxSearchEvents = 6;

struct SearchTrace {
  uint16_t count;
  SearchEvent events[kMaxSearchEvents];
};

// Forms the dictionary file's name in `file_name` (kFileNameSize bytes).
// False when no trustworthy name can be formed or a text would not fit.
// With a `trace`, each step is also noted there, in order.
bool LocateDictionaryFile(char* file_name, SearchTrace* trace = nullptr);

// Locates the file afresh and opens it with `mode`; null when either fails.
platform::Stream* OpenDictionaryFile(const char* mode);

// TAB_OK, or TAB_ERR_READ when the close fails.
uint16_t CloseDictionaryFile(platform::Stream* stream);

// The file side of the loader's character source.
uint16_t OpenFileSource(platform::Stream** stream);        // TAB_OK or TAB_ERR_FILE_OPEN
uint16_t ReadFileChar(platform::Stream* stream, unsigned char* character);
// The next bytes of the file, `*count` at most, read as ReadFileChar reads
// them one by one; `*count` becomes the number read. TAB_OK when they are all
// there; otherwise what the ReadFileChar after the last of them would have
// given, TAB_END_OF_DATA or TAB_ERR_READ, the bytes before it read all the same.
uint16_t ReadFileBlock(platform::Stream* stream, unsigned char* buffer, uint16_t* count);
uint16_t CloseFileSource(platform::Stream* stream);        // TAB_OK for no stream

}  // namespace kortab
