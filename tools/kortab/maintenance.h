// The dictionary maintainers' commands: whether the library would accept a
// file, and writing the Checksum row that makes it verify. Both go through the
// library's core rather than its exports, so that the same rules decide.
#pragma once

namespace kortab_cli {

// Exit statuses of both commands.
constexpr int kExitAccepted = 0;
constexpr int kExitRefused = 1;
constexpr int kExitCannotRead = 3;

// `kortab check FILE`: says whether the library would accept the file and, if
// not, the first reason. 0 accepted, 1 refused, 3 the file cannot be read.
int CheckCommand(const char* path, bool raw);

// `kortab seal FILE`: writes or replaces the file's last row, the Checksum
// row, so that the file verifies; every byte in front of it stays as it was.
// 0 sealed (or already verifying), 1 refused for a reason sealing cannot mend,
// 3 the file cannot be read or replaced.
int SealCommand(const char* path, bool raw);

}  // namespace kortab_cli
