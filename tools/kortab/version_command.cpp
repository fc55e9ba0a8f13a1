// kortab version: the dictionary's version and checksum texts, its table count
// and which source answers.
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/queried_dictionary.h"

namespace kortab_cli {

namespace {

// The exit code follows result, the outcome of the query, and not status, which only tells the
// source that answered: a status other than TAB_OK is printed and still ends in kExitOk, whereas
// the where command returns kExitNotFound for it.
int Version(const GlobalOptions& options) {
  Dictionary dictionary;
  if (int refused = OpenDictionary(options, &dictionary); refused != kExitOk) return refused;
  uint16_t status = 0;
  uint16_t table_count = 0;
  OutputText version;
  OutputText checksum;
  // One call fills all four outputs, so none of them is used before result has been checked.
  uint16_t result = VersionTables(dictionary, &status, version.bytes, checksum.bytes, &table_count);
  if (result != TAB_OK) return ReportQueryFailure(result, "G999", "");
  if (options.json) {
    PrintJson({{"version", ToUtf8(version.bytes)},
               {"checksum", ToUtf8(checksum.bytes)},
               {"tables", table_count},
               {"status", status},
               {"source", DescribeSource(status)}});
    // Returning here keeps the text lines below out of the JSON output.
    return kExitOk;
  }
  Print("version: %s\n", ForDisplay(version.bytes, options.raw).c_str());
  Print("checksum: %s\n", ForDisplay(checksum.bytes, options.raw).c_str());
  // The cast makes the uint16_t match %u exactly.
  Print("tables: %u\n", static_cast<unsigned>(table_count));
  Print("status: %u (%s)\n", static_cast<unsigned>(status), DescribeSource(status));
  return kExitOk;
}

}  // namespace

void AddVersionCommand(CommandLine* line) {
  AddCommand(line, "version", "", "the dictionary's version, checksum, table count and source",
             [line] { return Version(line->options); });
}

}  // namespace kortab_cli
