#include "dictionary/file_source.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "dictionary/text_format.h"
#include "kortab.h"

namespace kortab {

namespace {

constexpr std::size_t kDirectorySize = 256;  // 255 characters and the NUL
constexpr char kFallbackFolderNt6[] = "C:\\Users\\Public\\AppData\\";
constexpr char kFallbackFolderNt5[] = "C:\\Documents and Settings\\All Users\\Application Data\\";
constexpr char kCoffreProbeFormat[] = "%s\\velmora\\qem\\coffre\\*";
constexpr char kCoffreFolderFormat[] = "%s\\velmora\\qem\\coffre";
constexpr char kFileNameFormat[] = "%s\\DICO-FR.KOR";
constexpr char kWindowsFolderVariable[] = "WINDIR";

// Composes `format` with `folder` into `out` of `size` bytes; false when the
// text would not fit. Never cut short.
bool Compose(char* out, std::size_t size, const char* format, const char* folder) {
  int written = std::snprintf(out, size, format, folder);
  return written >= 0 && static_cast<std::size_t>(written) < size;
}

bool CopyText(char* out, std::size_t size, const char* text) {
  std::size_t length = std::strlen(text);
  if (length >= size) return false;
  std::memcpy(out, text, length + 1);
  return true;
}

// Notes a step of the search when the caller asked for a trace; `format`,
// when given, composes the text from `text` as the search composes its own.
// A text too long for the event is cut there, with its whole length noted, so
// that the trace shows what the search could not use.
void Note(SearchTrace* trace, SearchStep step, bool found, const char* text,
          const char* format = nullptr) {
  if (trace == nullptr || trace->count >= kMaxSearchEvents) return;
  SearchEvent* event = &trace->events[trace->count++];
  event->step = step;
  event->found = found;
  event->length = 0;
  event->text[0] = '\0';
  if (text == nullptr) return;
  if (format == nullptr) {
    const std::size_t length = std::strlen(text);
    const std::size_t kept = length < sizeof event->text ? length : sizeof event->text - 1;
    std::memcpy(event->text, text, kept);
    event->text[kept] = '\0';
    event->length = static_cast<uint32_t>(length);
  } else {
    // snprintf cuts what does not fit and gives the whole length.
    const int written = std::snprintf(event->text, sizeof event->text, format, text);
    event->length = written > 0 ? static_cast<uint32_t>(written) : 0;
  }
}

// Ends a search whose text would not fit its limit: the trace ends with a
// kTooLong step, so that it says why no name was formed. (A Windows folder
// that is unset or relative ends the trace with its own step instead.)
bool RefuseTooLong(SearchTrace* trace) {
  Note(trace, SearchStep::kTooLong, false, nullptr);
  return false;
}

// The folder under which the coffre folder is looked for: the common
// application-data folder when the service names one, else the fallback for
// the system's version. A failed answer, or an empty or relative folder, is
// taken as no answer: it would make the search look under the current drive
// or folder, where anyone may have put a file.
bool ChooseBaseFolder(char* directory, SearchTrace* trace) {
  char folder[platform::kMaxPath] = {};
  int32_t answer = 0;
  platform::FolderService service = platform::QueryCommonAppDataFolder(folder, &answer);
  folder[platform::kMaxPath - 1] = '\0';
  bool usable = service == platform::FolderService::kAnswered && answer >= 0 &&
                answer != platform::kFolderResultFalse && folder[0] != '\0' &&
                platform::IsAbsoluteFolder(folder);
  if (usable) {
    Note(trace, SearchStep::kCommonFolder, true, folder);
    return CopyText(directory, kDirectorySize, folder);
  }

  uint32_t major_version = platform::QueryVersion() & 0xFF;
  const char* fallback = major_version <= 5 ? kFallbackFolderNt5 : kFallbackFolderNt6;
  Note(trace, SearchStep::kFallbackFolder, true, fallback);
  return CopyText(directory, kDirectorySize, fallback);
}

}  // namespace

bool LocateDictionaryFile(char* file_name, SearchTrace* trace) {
  char directory[kDirectorySize];
  if (!ChooseBaseFolder(directory, trace)) return RefuseTooLong(trace);

  char pattern[platform::kMaxPath];
  bool coffre_found = Compose(pattern, sizeof pattern, kCoffreProbeFormat, directory) &&
                      platform::ProbeFolder(pattern);
  Note(trace, SearchStep::kCoffreFolder, coffre_found, directory, kCoffreFolderFormat);
  if (coffre_found) {
    char base[kDirectorySize];
    std::memcpy(base, directory, sizeof base);
    if (!Compose(directory, kDirectorySize, kCoffreFolderFormat, base)) return RefuseTooLong(trace);
  } else {
    return LocateWindowsFolderFile(file_name, trace);
  }
  if (!Compose(file_name, kFileNameSize, kFileNameFormat, directory)) return RefuseTooLong(trace);
  Note(trace, SearchStep::kFileName, true, file_name);
  return true;
}

bool LocateWindowsFolderFile(char* file_name, SearchTrace* trace) {
  // The last resort is the Windows folder, and only when it is named from a
  // fixed root.
  const char* windows_folder = platform::ReadEnvironment(kWindowsFolderVariable);
  const bool usable = windows_folder != nullptr && windows_folder[0] != '\0' &&
                      platform::IsAbsoluteFolder(windows_folder);
  Note(trace, SearchStep::kWindowsFolder, usable, windows_folder);
  if (!usable) return false;
  char directory[kDirectorySize];
  if (!CopyText(directory, kDirectorySize, windows_folder)) return RefuseTooLong(trace);
  if (!Compose(file_name, kFileNameSize, kFileNameFormat, directory)) return RefuseTooLong(trace);
  Note(trace, SearchStep::kFileName, true, file_name);
  return true;
}

DictionaryFile FileAtPath(const char* utf8_path) {
  assert(utf8_path != nullptr);
  return DictionaryFile{DictionaryFile::Kind::kThisPath, utf8_path};
}

platform::Stream* OpenDictionaryFile(const DictionaryFile& file) {
  if (file.kind == DictionaryFile::Kind::kThisPath) return platform::OpenNamedStream(file.path, "rb");
  char file_name[kFileNameSize];
  if (!LocateDictionaryFile(file_name)) return nullptr;
  return platform::OpenStream(file_name, "rb");
}

uint16_t CloseDictionaryFile(platform::Stream* stream) {
  return platform::CloseStream(stream) == 0 ? TAB_OK : TAB_ERR_READ;
}

uint16_t ReadFileBlock(platform::Stream* stream, unsigned char* buffer, uint16_t* count) {
  const std::size_t wanted = *count;
  const std::size_t read = platform::ReadStreamBytes(stream, buffer, wanted);
  *count = static_cast<uint16_t>(read);
  // The stream's indicators are asked only when fewer bytes came.
  if (read == wanted) return TAB_OK;
  return platform::StreamAtEnd(stream) ? TAB_END_OF_DATA : TAB_ERR_READ;
}

}  // namespace kortab
