// How the client writes the library's Windows-1252 texts.
#pragma once

#include <cstdio>
#include <string>

namespace kortab_cli {

// Standard output in binary mode, so that lines end in LF on every system.
void UseBinaryOutput();

// `text` as UTF-8, or unchanged when `raw`.
std::string ForDisplay(const char* text, bool raw);

}  // namespace kortab_cli
