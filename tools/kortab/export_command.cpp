// kortab export FILE [-o OUT]: a dictionary file as its editable source, the
// rows as the library reads them, in UTF-8. 0 exported, 1 the library could
// not read FILE's rows, 2 usage error, 3 FILE cannot be read or OUT written.
#include <memory>
#include <string>
#include <vector>

#include "kortab.h"
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "kortab/system.h"
#include "maintenance/rows.h"
#include "maintenance/source.h"

namespace kortab_cli {

namespace {

// An empty output means that -o was not given and has the same effect as "-".
struct ExportOptions {
  std::string file;
  std::string output;
  bool force = false;
};

// Says what check finds in the file, as check says
// it (what the source cannot hold, a field after the label or an unfinished
// last line, is among it), then what export itself writes differently.
void NoteWhatChanges(const std::string& path, const std::string& bytes,
                     const std::vector<kortab::DictionaryRow>& rows) {
  std::vector<Finding> findings;
  AddJudgement(bytes, &findings);
  bool undefined = false;
  for (const Finding& finding : findings) {
    Annotate(FormatFinding(path, finding));
    // Remembered so that the explanation after the loops appears once, however many such bytes
    // were found.
    undefined = undefined || finding.rule == "undefined-byte";
  }
  for (const kortab::DictionaryRow& row : rows) {
    // Comparing addresses finds the last row itself, which only works because the loop takes rows
    // by reference. With Checksum rows in second and third place of three, only the second is
    // reported. An empty list never reaches back().
    if (row.code == kortab::limits::kChecksumCode && &row != &rows.back()) {
      Annotate(path + ":" + std::to_string(row.line) +
               ": warning: a Checksum row in front of the last line is left out of the source; build writes "
               "the one Checksum row last");
    }
  }
  if (undefined) {
    Diagnose("the bytes that Windows-1252 leaves undefined are written as the C1 controls of the same value "
             "(U+0081 for 0x81), which build turns back into the same bytes");
  }
}

int Export(const GlobalOptions&, const ExportOptions& options) {
  std::string bytes, why;
  if (!ReadInputBytes(options.file, &bytes, &why)) {
    Diagnose(why);
    return kExitFailure;
  }
  const bool to_stdout = options.output.empty() || options.output == kStandardOutput;
  // This has to come before the first Annotate, so that the findings do not end up in the source
  // on standard output.
  if (to_stdout) FindingsToStandardError();
  // Tested before anything is written, since the replacement would otherwise put the source in
  // place of the dictionary. Standard input and standard output have no path to compare.
  if (!to_stdout && options.file != kStandardInput && system::SameFile(options.file, options.output)) {
    Diagnose(options.output + " is " + options.file + " itself; export writes the source elsewhere");
    return kExitUsage;
  }
  if (kortab::IsSourceText(bytes)) {
    Diagnose(options.file + " is a source already (its first line names the source format); kortab build " +
             "makes the dictionary file from it");
    return kExitNotFound;
  }
  kortab::DictionaryText text;
  const uint16_t result = kortab::ReadDictionaryText(bytes, &text);
  if (result == TAB_ERR_MEMORY) {
    kortab::ReleaseDictionaryText(&text);
    Diagnose("out of memory while reading " + options.file);
    return kExitFailure;
  }
  if (result != TAB_OK) {
    // The fault is described from text, so the release has to wait until after the message.
    Annotate(options.file + ":" + std::to_string(text.line) + ": error: " + kortab::DescribeReadFault(text) +
             "; nothing exported");
    kortab::ReleaseDictionaryText(&text);
    return kExitNotFound;
  }
  // The rows are used after the store is released. From here on there is nothing left to release
  // on the later returns.
  std::vector<kortab::DictionaryRow> rows = kortab::StoredRows(text.store);
  kortab::ReleaseDictionaryText(&text);

  // The notes need the rows whole, so they come before the loop below, which moves rows out of the
  // list.
  NoteWhatChanges(options.file, bytes, rows);
  std::vector<kortab::DictionaryRow> kept;
  for (kortab::DictionaryRow& row : rows) {
    // All Checksum rows are dropped, the last one too, because build computes a new one for the
    // body it writes.
    if (row.code != kortab::limits::kChecksumCode) kept.push_back(std::move(row));
  }
  const std::string source = kortab::ComposeSource(kept);
  if (to_stdout) {
    PrintBytes(source);
    return kExitOk;
  }
  // No examination is asked for, as a source is not a dictionary that the library could judge. A
  // refused replacement gives status 1 and a failed one 3.
  return WriteExitStatus(WriteFileSafely(options.output, source, options.force, nullptr));
}

}  // namespace

// All three global options are refused, which is why Export leaves its GlobalOptions parameter
// without a name. The shared options live on in the lambda, and parsing fills them through the
// references given below.
void AddExportCommand(CommandLine* line) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command = AddCommand(line, "export", "FILE [-o OUT] [--force]",
                                 "FILE (- for standard input) as an editable UTF-8 source, on standard output or in OUT",
                                 [line, options] { return Export(line->options, *options); },
                                 RefusedOptions{kRefuseFile | kRefuseJson | kRefuseRaw, "names its files itself"});
  command->add_option("FILE", options->file)->required();
  command->add_option("-o,--output", options->output);
  command->add_flag("--force", options->force);
  DescribeCommandOption(line, command, "-o, --output OUT", "write the source to OUT rather than standard output (- is standard output)");
  DescribeCommandOption(line, command, "--force", kForceHelp);
}

}  // namespace kortab_cli
