// kortab info TABLE: a table's description, field name, row count and largest row.
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/queried_dictionary.h"

namespace kortab_cli {

namespace {

int Info(const GlobalOptions& options, const std::string& table_name) {
  Dictionary dictionary;
  if (int refused = OpenDictionary(options, &dictionary); refused != kExitOk) return refused;
  InputText table(table_name, options.raw);
  uint16_t status = 0, row_count = 0, max_row_size = 0;
  OutputText description, field_name;
  uint16_t result = InfosSurTable(dictionary, &status, table.get(), description.bytes,
                                  field_name.bytes, &row_count, &max_row_size);
  if (result == TAB_NOT_FOUND) {
    // The table exists; one of its two meta rows does not. The description
    // stays when only the field name is missing.
    std::string what =
        description.bytes[0] == '\0'
            ? "table " + table_name + " has no description: NOM_TABLE lists it, but not with empty key2 and key3"
            : "table " + table_name + " (" + Quoted(ToUtf8(description.bytes)) +
                  ") has no NOM_CHAMP row: its field name is missing";
    return ReportQueryFailure(result, table_name, what);
  }
  if (result == TAB_ERR_NO_TABLE && description.bytes[0] != '\0') {
    // NOM_TABLE describes the table, and the answer is 12 because there is no
    // NOM_CHAMP table at all to name its field.
    return ReportFailure(result,
                         "table " + table_name + " (" + Quoted(ToUtf8(description.bytes)) +
                             ") has no field name: the dictionary has no NOM_CHAMP table",
                         kExitNotFound);
  }
  if (result != TAB_OK) return ReportQueryFailure(result, table_name, "");
  if (options.json) {
    PrintJson({{"table", ToUtf8(table.get())},
               {"description", ToUtf8(description.bytes)},
               {"field", ToUtf8(field_name.bytes)},
               {"rows", row_count},
               {"largest_row", max_row_size},
               {"status", status},
               {"source", DescribeSource(status)}});
    return kExitOk;
  }
  Print("table: %s\n", ForDisplay(table.get(), options.raw).c_str());
  Print("description: %s\n", ForDisplay(description.bytes, options.raw).c_str());
  Print("field: %s\n", ForDisplay(field_name.bytes, options.raw).c_str());
  Print("rows: %u\n", static_cast<unsigned>(row_count));
  Print("largest row: %u\n", static_cast<unsigned>(max_row_size));
  Print("status: %u (%s)\n", static_cast<unsigned>(status), DescribeSource(status));
  return kExitOk;
}

}  // namespace

void AddInfoCommand(CommandLine* line) {
  auto table = std::make_shared<std::string>();
  CLI::App* command =
      AddCommand(line, "info", "TABLE", "a table's description, field name, row count and largest row",
                 [line, table] { return Info(line->options, *table); });
  command->add_option("TABLE", *table)->required();
}

}  // namespace kortab_cli
