/*
 * Routes a command's results to one of two outputs, chosen by json_. Text goes out as each call is
 * made, while JSON gathers in document_ until Finish prints it. Finish therefore comes last, once.
 */
#include "kortab/account.h"

namespace kortab_cli {

void Account::Line(const std::string& text) const {
  if (!json_) Print("%s\n", text.c_str());
}

void Account::Findings(const std::string& path, const std::vector<Finding>& findings) {
  if (!json_) {
    for (const Finding& finding : findings) Annotate(FormatFinding(path, finding));
    return;
  }
  StartFindings();
  for (const Finding& finding : findings) {
    Json entry = FindingJson(finding);
    entry["file"] = path;
    document_["findings"].push_back(std::move(entry));
    const char* count = finding.kind == kortab::FindingKind::kError ? "errors" : "warnings";
    // Relies on StartFindings having set both counts to 0; any kind but kError counts as a
    // warning.
    document_[count] = document_[count].get<int>() + 1;
  }
}

void Account::SourceError(const std::string& path, uint32_t line, uint32_t column, const std::string& message) {
  std::string place = path + ":" + std::to_string(line);
  // Column 0 is left out of the text, but the JSON entry keeps it.
  if (column > 0) place += ":" + std::to_string(column);
  if (!json_) {
    Annotate(place + ": error: " + message);
    return;
  }
  StartFindings();
  document_["findings"].push_back(
      Json{{"line", line}, {"column", column}, {"severity", "error"}, {"message", message}, {"file", path}});
  document_["errors"] = document_["errors"].get<int>() + 1;
}

void Account::StartFindings() {
  // Later calls must not reset the counts. Findings calls this even with an empty list, so the
  // document then shows zero counts and an empty array.
  if (document_.contains("findings")) return;
  document_["errors"] = 0;
  document_["warnings"] = 0;
  document_["findings"] = Json::array();
}

void Account::Append(const std::string& name, Json value) {
  if (!document_.contains(name)) document_[name] = Json::array();
  document_[name].push_back(std::move(value));
}

int Account::Finish(int exit_status) {
  if (!json_) return exit_status;
  document_["exit"] = exit_status;
  // Read only here, so a failure must be diagnosed before Finish is called.
  if (exit_status != 0) document_["error"] = LastMessage();
  PrintJson(document_);
  return exit_status;
}

}  // namespace kortab_cli
