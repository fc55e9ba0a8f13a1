// kortab rows TABLE: every row of a table, for scripts.
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/queried_dictionary.h"

namespace kortab_cli {

namespace {

// Text rows go out as ForEachRow hands them over, while JSON rows are gathered and printed as one
// object after the query succeeds, so a failure partway can follow printed text rows but never
// partial JSON.
int Rows(const GlobalOptions& options, const std::string& table_name) {
  Dictionary dictionary;
  if (int refused = OpenDictionary(options, &dictionary); refused != kExitOk) return refused;
  InputText table(table_name, options.raw);
  uint16_t status = 0;
  // Starts as an array because a default json value is null: a table that yields no rows then
  // prints [] here.
  nlohmann::json rows = Json::array();
  uint16_t result = ForEachRow(dictionary, table.get(), &status, [&](const Row& row) {
    if (options.json) {
      // JSON fields are converted to UTF-8 whatever options.raw says; raw affects only the text
      // columns and how the table name is taken in.
      rows.push_back({{"code", ToUtf8(row.code.bytes)},
                      {"key2", ToUtf8(row.key2.bytes)},
                      {"key3", ToUtf8(row.key3.bytes)},
                      {"label", ToUtf8(row.label.bytes)}});
    } else {
      Print("%s\t%s\t%s\t%s\n", ForDisplay(row.code.bytes, options.raw).c_str(),
            ForDisplay(row.key2.bytes, options.raw).c_str(),
            ForDisplay(row.key3.bytes, options.raw).c_str(),
            ForDisplay(row.label.bytes, options.raw).c_str());
    }
  });
  if (result != TAB_OK) return ReportQueryFailure(result, table_name, "");
  if (options.json) {
    PrintJson({{"table", table_name},
               {"status", status},
               {"source", DescribeSource(status)},
               {"rows", rows}});
  }
  return kExitOk;
}

}  // namespace

void AddRowsCommand(CommandLine* line) {
  // Parsing fills this string after the function has returned, so the callback shares ownership to
  // keep it alive; line is a plain pointer and must outlive the command.
  auto table = std::make_shared<std::string>();
  CLI::App* command =
      AddCommand(line, "rows", "TABLE", "every row of a table: code, key2, key3 and label, tab-separated",
                 [line, table] { return Rows(line->options, *table); });
  command->add_option("TABLE", *table)->required();
}

}  // namespace kortab_cli
