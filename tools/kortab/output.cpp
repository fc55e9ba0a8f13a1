#include "kortab/output.h"

#include "check/windows_1252.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kortab_cli {

void UseBinaryOutput() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

std::string ForDisplay(const char* text, bool raw) {
  if (raw) return text;
  // A byte that the code page leaves undefined shows as U+FFFD.
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    kortab::AppendUtf8(&out, kortab::IsUndefinedWindows1252(*p) ? U'\uFFFD' : kortab::Windows1252ToUnicode(*p));
  }
  return out;
}

}  // namespace kortab_cli
