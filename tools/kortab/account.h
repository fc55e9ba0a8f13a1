// What a command that writes a file (seal, build, install) tells of its run:
// lines of text and its findings on standard output (the findings go where
// Annotate puts them), or with --json one
// document that holds the same, ended by the exit status and, on a failure,
// the last message said on standard error. Diagnostics go to standard error
// either way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kortab/output.h"
#include "kortab/refusal.h"

namespace kortab_cli {

class Account {
 public:
  explicit Account(bool json) : json_(json) {}

  bool json() const { return json_; }

  // A line of the text account; nothing in the document.
  void Line(const std::string& text) const;

  // The findings about `path`: each a line, or appended to the document's
  // "findings" with the counts of each kind added up in "errors" and "warnings".
  void Findings(const std::string& path, const std::vector<Finding>& findings);

  // An error at a place of a source file, which no rule names:
  // FILE:LINE:COLUMN: error: MESSAGE, or a finding of the document.
  void SourceError(const std::string& path, uint32_t line, uint32_t column, const std::string& message);

  // A member of the document.
  void Set(const std::string& name, Json value) { document_[name] = std::move(value); }

  // Appends to a list member of the document.
  void Append(const std::string& name, Json value);

  // With --json, writes the document with "exit" and, when `exit_status` is
  // not 0, "error". Gives `exit_status`.
  int Finish(int exit_status);

 private:
  void StartFindings();

  bool json_;
  Json document_ = Json::object();
};

}  // namespace kortab_cli
