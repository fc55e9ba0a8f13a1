/*
 * Converts texts between Windows-1252 and UTF-8 and carries results, findings and diagnostics to
 * the two standard streams. The functions share process-wide state: the first output error, the
 * last diagnostic, the details of a failure and whether a document was written. FinishOutput reads
 * that state, so it must run after the command's last write; a later failure could no longer
 * change the exit status.
 */
#include "kortab/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "kortab/system.h"
#include "maintenance/code_page.h"

namespace kortab_cli {

namespace {

constexpr int kExitCannotWrite = 3;

// The first write to standard output that failed, by its error number.
int g_output_error = 0;

// What the error document of a failure with --json is made of.
bool g_json = false;
bool g_document_written = false;
bool g_findings_to_stderr = false;
std::string g_last_message;
Json g_failure_details = Json::object();

// Callers set errno to 0 before writing, so a nonzero value here comes from that write. A failure
// that leaves errno at 0 is kept as EIO, because 0 in g_output_error means that nothing failed.
void NoteOutputResult(bool written) {
  if (!written && g_output_error == 0) g_output_error = errno != 0 ? errno : EIO;
}

}  // namespace

std::string ToUtf8(const char* text) {
  // A byte that the code page leaves undefined shows as U+FFFD.
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    kortab::AppendUtf8(&out, kortab::IsUndefinedWindows1252(*p) ? U'\uFFFD' : kortab::Windows1252ToUnicode(*p));
  }
  return out;
}

std::string ToUtf8(const std::string& text) { return ToUtf8(text.c_str()); }

std::string ForDisplay(const char* text, bool raw) { return raw ? std::string(text) : ToUtf8(text); }

// All or nothing: one character that cannot be converted returns the whole input, never a
// half-converted text. The loop has no increment of its own; DecodeUtf8 moves i past each
// character.
std::string ToWindows1252(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t character = 0;
    if (!kortab::DecodeUtf8(text, &i, &character)) return text;
    const int byte = kortab::UnicodeToWindows1252(character);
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

void PrintBytes(const std::string& bytes) {
  errno = 0;
  NoteOutputResult(std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size());
}

void PrintJson(const Json& document) {
  // The replace handler matters: by default dump throws on bytes that are not valid UTF-8.
  const std::string text =
      document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  errno = 0;
  NoteOutputResult(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
  // Set even when the write failed, so that FinishOutput does not put a second document after a
  // broken one.
  g_document_written = true;
}

void Annotate(const std::string& finding) {
  if (g_json || g_findings_to_stderr) {
    std::fprintf(stderr, "%s\n", finding.c_str());
  } else {
    Print("%s\n", finding.c_str());
  }
}

void FindingsToStandardError() { g_findings_to_stderr = true; }

void Diagnose(const std::string& message) {
  std::fprintf(stderr, "kortab: %s\n", message.c_str());
  g_last_message = message;
}

const std::string& LastMessage() { return g_last_message; }

void ExpectJsonDocument() { g_json = true; }

void NoteFailureDetail(const std::string& name, const Json& value) { g_failure_details[name] = value; }

int FinishOutput(int exit_status) {
  if (g_json && exit_status != 0 && !g_document_written && g_output_error == 0) {
    Json document = {{"error", g_last_message}, {"exit", exit_status}};
    // Merged last, so a detail noted as "error" or "exit" would replace the member above.
    document.update(g_failure_details);
    PrintJson(document);
  }
  errno = 0;
  // Standard output is buffered, so a full disk may show only at this flush.
  NoteOutputResult(std::fflush(stdout) == 0 && !std::ferror(stdout));
  if (g_output_error == 0) return exit_status;
  Diagnose("cannot write to standard output: " + system::ErrorText(g_output_error));
  return kExitCannotWrite;
}

}  // namespace kortab_cli
