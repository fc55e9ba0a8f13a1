// kortab label TABLE CODE [KEY2 [KEY3]]: the label of a code.
#include "kortab/command_line.h"
#include "kortab/output.h"
#include "kortab/queried_dictionary.h"

namespace kortab_cli {

namespace {

// The parser fills these before the command runs. KEY2 and KEY3 stay empty strings when the user
// leaves them out, so empty and omitted are the same thing here.
struct LabelArguments {
  std::string table, code, key2, key3;
};

int Label(const GlobalOptions& options, const LabelArguments& arguments) {
  Dictionary dictionary;
  if (int refused = OpenDictionary(options, &dictionary); refused != kExitOk) return refused;
  // The texts converted here must live until the end, since the lookup takes pointers into them
  // and the JSON output prints them again.
  InputText table(arguments.table, options.raw), code(arguments.code, options.raw),
      key2(arguments.key2, options.raw), key3(arguments.key3, options.raw);
  uint16_t status = 0, label_length = 0;
  OutputText label;
  uint16_t result = LectureLibelle(dictionary, &status, table.get(), code.get(), key2.get(),
                                   key3.get(), &label_length, label.bytes);
  if (result != TAB_OK) {
    std::string what = "no row with code " + Quoted(arguments.code);
    // An empty key2 is still named when key3 is given: with key3 "B" alone, the message shows
    // both, because the lookup used both.
    if (!arguments.key2.empty() || !arguments.key3.empty()) what += ", key2 " + Quoted(arguments.key2);
    if (!arguments.key3.empty()) what += ", key3 " + Quoted(arguments.key3);
    return ReportQueryFailure(result, arguments.table, what + " in table " + arguments.table);
  }
  if (options.json) {
    PrintJson({{"table", ToUtf8(table.get())},
               {"code", ToUtf8(code.get())},
               {"key2", ToUtf8(key2.get())},
               {"key3", ToUtf8(key3.get())},
               {"label", ToUtf8(label.bytes)},
               {"length", label_length},
               {"status", status},
               {"source", DescribeSource(status)}});
    return kExitOk;
  }
  Print("%s\n", ForDisplay(label.bytes, options.raw).c_str());
  return kExitOk;
}

}  // namespace

void AddLabelCommand(CommandLine* line) {
  // The options below write into this object at parse time, after this function has returned; the
  // copy of the shared pointer in the callback keeps it alive until then.
  auto arguments = std::make_shared<LabelArguments>();
  CLI::App* command = AddCommand(line, "label", "TABLE CODE [KEY2 [KEY3]]", "the label of a code",
                                 [line, arguments] { return Label(line->options, *arguments); });
  command->add_option("TABLE", arguments->table)->required();
  command->add_option("CODE", arguments->code)->required();
  command->add_option("KEY2", arguments->key2);
  command->add_option("KEY3", arguments->key3);
}

}  // namespace kortab_cli
