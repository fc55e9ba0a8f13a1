#include "dictionary/file_source.h"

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

// The folder under which the coffre folder is looked for: the common
// application-data folder when the service names one, else the fallback for
// the system's version. A failed answer, or an empty or relative folder, is
// taken as no answer: it would make the search look under the current drive
// or folder, where anyone may have put a file.
bool ChooseBaseFolder(char* directory) {
  char folder[platform::kMaxPath] = {};
  int32_t answer = 0;
  platform::FolderService service = platform::QueryCommonAppDataFolder(folder, &answer);
  folder[platform::kMaxPath - 1] = '\0';
  bool usable = service == platform::FolderService::kAnswered && answer >= 0 &&
                answer != platform::kFolderResultFalse && folder[0] != '\0' &&
                platform::IsAbsoluteFolder(folder);
  if (usable) return CopyText(directory, kDirectorySize, folder);

  uint32_t major_version = platform::QueryVersion() & 0xFF;
  return CopyText(directory, kDirectorySize,
                  major_version <= 5 ? kFallbackFolderNt5 : kFallbackFolderNt6);
}

}  // namespace

bool LocateDictionaryFile(char* file_name) {
  char directory[kDirectorySize];
  if (!ChooseBaseFolder(directory)) return false;

  char pattern[platform::kMaxPath];
  bool coffre_found = Compose(pattern, sizeof pattern, kCoffreProbeFormat, directory) &&
                      platform::ProbeFolder(pattern);
  if (coffre_found) {
    char base[kDirectorySize];
    std::memcpy(base, directory, sizeof base);
    if (!Compose(directory, kDirectorySize, kCoffreFolderFormat, base)) return false;
  } else {
    // The last resort is the Windows folder, and only when it is named from a
    // fixed root.
    const char* windows_folder = platform::ReadEnvironment(kWindowsFolderVariable);
    if (windows_folder == nullptr || windows_folder[0] == '\0' ||
        !platform::IsAbsoluteFolder(windows_folder)) {
      return false;
    }
    if (!CopyText(directory, kDirectorySize, windows_folder)) return false;
  }
  return Compose(file_name, kFileNameSize, kFileNameFormat, directory);
}

platform::Stream* OpenDictionaryFile(const char* mode) {
  char file_name[kFileNameSize];
  if (!LocateDictionaryFile(file_name)) return nullptr;
  return platform::OpenStream(file_name, mode);
}

uint16_t CloseDictionaryFile(platform::Stream* stream) {
  return platform::CloseStream(stream) == 0 ? TAB_OK : TAB_ERR_READ;
}

uint16_t OpenFileSource(platform::Stream** stream) {
  *stream = OpenDictionaryFile("rb");
  return *stream != nullptr ? TAB_OK : TAB_ERR_FILE_OPEN;
}

uint16_t ReadFileChar(platform::Stream* stream, unsigned char* character) {
  int value = platform::ReadStreamByte(stream);
  // The stream's indicators are asked only when no byte came.
  if (value >= 0) {
    *character = static_cast<unsigned char>(value);
    return TAB_OK;
  }
  return platform::StreamAtEnd(stream) ? TAB_END_OF_DATA : TAB_ERR_READ;
}

uint16_t ReadFileLine(platform::Stream* stream, unsigned char* buffer, uint16_t capacity, uint16_t* count) {
  std::size_t read = platform::ReadStreamBytesTo(stream, buffer, capacity, kLineFeed);
  *count = static_cast<uint16_t>(read);
  if (read == capacity || (read > 0 && buffer[read - 1] == kLineFeed)) return TAB_OK;
  return platform::StreamAtEnd(stream) ? TAB_END_OF_DATA : TAB_ERR_READ;
}

uint16_t CloseFileSource(platform::Stream* stream) {
  if (stream == nullptr) return TAB_OK;
  return CloseDictionaryFile(stream);
}

}  // namespace kortab
