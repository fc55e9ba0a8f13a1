// The client's one view of the operating system: its arguments, its standard
// streams, the system's reasons for a failure, file names, and putting a new
// file in an old one's place. One implementation per system, side by side in
// system.cpp; nothing else in the client includes a system header.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kortab_cli::system {

// The program's arguments, program name excluded, in UTF-8. On Windows the
// client starts at its wide-character entry point, so that names outside the
// ANSI code page arrive whole.
std::vector<std::string> NarrowArguments(int argc, char** argv);
std::vector<std::string> WideArguments(int argc, wchar_t** argv);

// Standard output and error as the client writes them: binary (LF line ends
// everywhere), UTF-8 on a Windows console, and a closed pipe reported as a
// failed write (EPIPE) rather than ending the program.
void PrepareStandardStreams();

// The system's text for a C runtime error number (strerror).
std::string ErrorText(int error_number);

// Opens a file named in UTF-8, through the wide file APIs on Windows.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The system's reason why `path` cannot be read as a file: it cannot be
// opened, or it is a folder. Empty when it reads.
std::string WhyCannotRead(const std::string& path);

// A file name as the library forms it (the ANSI code page on Windows) in UTF-8.
std::string LibraryPathToUtf8(const std::string& path);

// The file that a path names, so that replacing it through a link replaces
// the file rather than the link.
std::string ResolveLink(const std::string& path);

// Puts `temporary` in `target`'s place in one step, keeping the target's
// permissions.
bool PutInPlace(const std::string& temporary, const std::string& target);

}  // namespace kortab_cli::system
