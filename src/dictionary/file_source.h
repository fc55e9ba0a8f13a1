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

// The search's last step alone, as the search takes it when the coffre folder
// cannot be listed: the file in the Windows folder. False when WINDIR is not
// usable or the name would not fit.
bool LocateWindowsFolderFile(char* file_name, SearchTrace* trace = nullptr);

// Which file a reading opens: the dictionary file, as the search finds it at
// each opening, or the file at a path the caller names.
struct DictionaryFile {
  enum class Kind : uint16_t { kSearched, kThisPath };
  Kind kind;
  const char* path;  // kThisPath: the file's name in UTF-8; null when searched
};

constexpr DictionaryFile SearchedFile() { return DictionaryFile{DictionaryFile::Kind::kSearched, nullptr}; }
DictionaryFile FileAtPath(const char* utf8_path);  // `utf8_path` not null

// Opens `file` for reading in binary mode: a searched file afresh, through the
// search; a path through the platform's opener of names in UTF-8. Null when
// either fails.
platform::Stream* OpenDictionaryFile(const DictionaryFile& file);

// TAB_OK, or TAB_ERR_READ when the close fails.
uint16_t CloseDictionaryFile(platform::Stream* stream);

// The next bytes of the file, `*count` at most, as the stream gives them one
// by one; `*count` becomes the number read. TAB_OK when they are all there;
// otherwise what the request for the byte after the last of them gives,
// TAB_END_OF_DATA at the end of the file or TAB_ERR_READ on a read error,
// the bytes before it read all the same.
uint16_t ReadFileBlock(platform::Stream* stream, unsigned char* buffer, uint16_t* count);

}  // namespace kortab
