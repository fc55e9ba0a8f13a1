// kortab tables: every table that NOM_TABLE lists, with its description.
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/queried_dictionary.h"

namespace kortab_cli {

namespace {

// In text mode each row is printed as it arrives, so a query that fails partway leaves its earlier
// rows on the output; in JSON mode rows are collected and nothing is printed unless the whole
// query succeeds.
int Tables(const GlobalOptions& options) {
  Dictionary dictionary;
  if (int refused = OpenDictionary(options, &dictionary); refused != kExitOk) return refused;
  uint16_t status = 0;
  nlohmann::json tables = Json::array();
  uint16_t result = ForEachRow(dictionary, "NOM_TABLE", &status, [&](const Row& row) {
    // The raw option affects only the text form; JSON strings go through ToUtf8 whatever its
    // value.
    if (options.json) {
      tables.push_back({{"name", ToUtf8(row.code.bytes)}, {"description", ToUtf8(row.label.bytes)}});
    } else {
      Print("%s\t%s\n", ForDisplay(row.code.bytes, options.raw).c_str(),
            ForDisplay(row.label.bytes, options.raw).c_str());
    }
  });
  if (result != TAB_OK) return ReportQueryFailure(result, "NOM_TABLE", "");
  if (options.json) PrintJson({{"status", status}, {"source", DescribeSource(status)}, {"tables", tables}});
  return kExitOk;
}

}  // namespace

void AddTablesCommand(CommandLine* line) {
  // Captures the pointer, so the options are read when the command runs, not when it is
  // registered; line must still exist then.
  AddCommand(line, "tables", "", "every table with its description",
             [line] { return Tables(line->options); });
}

}  // namespace kortab_cli
