#include "kortab/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "kortab/system.h"

namespace kortab_cli {

namespace {

constexpr int kExitCannotWrite = 3;

// The first write to standard output that failed, by its error number.
int g_output_error = 0;

void NoteOutputResult(bool written) {
  if (!written && g_output_error == 0) g_output_error = errno != 0 ? errno : EIO;
}

// Windows-1252 bytes 0x80 to 0x9F; the rest of the upper half is ISO 8859-1.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void AppendUtf8(std::string* out, char32_t code_point) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

std::string ToUtf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p));
    } else if (*p < 0xA0) {
      AppendUtf8(&out, kHighControls[*p - 0x80]);
    } else {
      AppendUtf8(&out, *p);
    }
  }
  return out;
}

std::string ToUtf8(const std::string& text) { return ToUtf8(text.c_str()); }

std::string ForDisplay(const char* text, bool raw) { return raw ? std::string(text) : ToUtf8(text); }

std::string ToWindows1252(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t code_point = 0;
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
    if (length == 0 || i + length > text.size()) return text;
    code_point = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return text;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    i += length;
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point < 0x100)) {
      out.push_back(static_cast<char>(code_point));
      continue;
    }
    int byte = -1;
    for (int k = 0; k < 32; ++k) {
      if (kHighControls[k] == code_point && code_point != 0xFFFD) byte = 0x80 + k;
    }
    if (byte < 0) return text;
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void Print(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  errno = 0;
  NoteOutputResult(std::vfprintf(stdout, format, arguments) >= 0);
  va_end(arguments);
}

void PrintJson(const Json& document) {
  const std::string text =
      document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  errno = 0;
  NoteOutputResult(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void Diagnose(const std::string& message) { std::fprintf(stderr, "kortab: %s\n", message.c_str()); }

int FinishOutput(int exit_status) {
  errno = 0;
  NoteOutputResult(std::fflush(stdout) == 0 && !std::ferror(stdout));
  if (g_output_error == 0) return exit_status;
  Diagnose("cannot write to standard output: " + system::ErrorText(g_output_error));
  return kExitCannotWrite;
}

}  // namespace kortab_cli
