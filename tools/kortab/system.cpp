#include "kortab/system.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <filesystem>
#endif

namespace kortab_cli::system {

namespace {

#ifdef _WIN32
std::string FromWide(const wchar_t* text, UINT code_page) {
  int size = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

std::wstring ToWide(const std::string& text, UINT code_page) {
  int size = MultiByteToWideChar(code_page, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return L"";
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text.c_str(), -1, out.data(), size);
  out.pop_back();
  return out;
}
#endif

}  // namespace

std::vector<std::string> NarrowArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::vector<std::string> WideArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  for (int i = 1; i < argc; ++i) arguments.push_back(FromWide(argv[i], CP_UTF8));
#else
  // Only Windows starts a program with wide arguments.
  (void)argc;
  (void)argv;
#endif
  return arguments;
}

void PrepareStandardStreams() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
#else
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

std::string ErrorText(int error_number) { return std::strerror(error_number); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  return _wfopen(ToWide(path, CP_UTF8).c_str(), ToWide(mode, CP_UTF8).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::string WhyCannotRead(const std::string& path) {
  errno = 0;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return ErrorText(errno != 0 ? errno : ENOENT);
  std::string reason;
  errno = 0;
  if (std::fgetc(file) == EOF && std::ferror(file)) reason = ErrorText(errno != 0 ? errno : EIO);
  std::fclose(file);
  return reason;
}

std::string LibraryPathToUtf8(const std::string& path) {
#ifdef _WIN32
  return FromWide(ToWide(path, CP_ACP).c_str(), CP_UTF8);
#else
  return path;
#endif
}

std::string ResolveLink(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
#endif
}

bool PutInPlace(const std::string& temporary, const std::string& target) {
#ifdef _WIN32
  return MoveFileExW(ToWide(temporary, CP_UTF8).c_str(), ToWide(target, CP_UTF8).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  std::error_code error;
  std::filesystem::perms permissions = std::filesystem::status(target, error).permissions();
  if (!error) std::filesystem::permissions(temporary, permissions, error);
  return std::rename(temporary.c_str(), target.c_str()) == 0;
#endif
}

}  // namespace kortab_cli::system
