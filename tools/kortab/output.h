// Everything the client writes: the dictionary's Windows-1252 texts as UTF-8
// (or as their raw bytes), results on standard output, diagnostics on standard
// error, and JSON documents. A failed write to standard output is remembered,
// and FinishOutput turns it into exit status 3. With --json, FinishOutput also
// ends a failure that wrote no document with the error document.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kortab_cli {

// JSON documents keep their members in the order they are written.
using Json = nlohmann::ordered_json;

// A Windows-1252 text as UTF-8; the five bytes the code page leaves undefined
// become U+FFFD.
std::string ToUtf8(const char* text);
std::string ToUtf8(const std::string& text);

// `text` as UTF-8, or unchanged when `raw`.
std::string ForDisplay(const char* text, bool raw);

// A UTF-8 text (an argument, say) in Windows-1252, as the library compares
// it; unchanged when it is not UTF-8 or holds a character the code page lacks.
std::string ToWindows1252(const std::string& text);

// A UTF-8 text as a message quotes it, in double quotes.
std::string Quoted(const std::string& text);

// Writes to standard output, printf-style.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes `bytes` to standard output as they are.
void PrintBytes(const std::string& bytes);

// Writes one JSON document and a line feed to standard output. Texts in it are
// UTF-8 already (ToUtf8); bytes that are not are replaced.
void PrintJson(const Json& document);

// A finding about a place in a file, in the form that editors and CI
// annotate ("FILE:LINE[:COLUMN]: error: TEXT"), and a line feed: on standard
// output, like every command's findings, but on standard error with --json
// (the document holds them) and once FindingsToStandardError was called.
void Annotate(const std::string& finding);

// For a command whose standard output carries the file it writes (export
// without -o, build -o -): its findings go to standard error from now on.
void FindingsToStandardError();

// "kortab: MESSAGE" and a line feed on standard error.
void Diagnose(const std::string& message);

// The last message said with Diagnose, without "kortab: ".
const std::string& LastMessage();

// With --json: a run that fails (a nonzero exit status) without writing a
// document of its own ends with {"error": MESSAGE, "exit": N} and the details
// noted, MESSAGE being the last message said on standard error.
void ExpectJsonDocument();

// A member of the error document, should the run fail, e.g. the library's
// result code as "result".
void NoteFailureDetail(const std::string& name, const Json& value);

// Flushes standard output. When any write to it failed, says why on standard
// error and gives 3; otherwise gives `exit_status`, after the error document
// of a failure with --json.
int FinishOutput(int exit_status);

}  // namespace kortab_cli
