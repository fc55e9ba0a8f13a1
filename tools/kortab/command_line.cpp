#include "kortab/command_line.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "kortab/output.h"
#include "kortab/system.h"

namespace kortab_cli {

namespace {

constexpr char kHelpPointer[] = " (kortab --help lists the commands and options)";

struct HelpLine {
  const char* option;
  const char* description;
};

constexpr HelpLine kGlobalOptions[] = {
    {"--raw", "print texts as the dictionary's Windows-1252 bytes (default: UTF-8)"},
    {"--json", "print one JSON document, texts in UTF-8 (not with --raw)"},
    {"--file FILE", "answer version, tables, info, label and rows from FILE, read and verified as "
                    "the library reads its dictionary file"},
    {"--help", "show this text"},
    {"--version", "show the client's version"},
    {"--", "end the options: every later argument is a command's argument"},
};

void PrintColumns(const std::string& left, const std::string& right) {
  Print("  %-32s %s\n", left.c_str(), right.c_str());
}

void PrintHelp(const CommandLine& line) {
  Print("Usage: kortab [--raw | --json] [--file FILE] COMMAND [ARGUMENTS]\n\nCommands:\n");
  for (const CommandLine::Command& command : line.commands) {
    std::string left = command.parser->get_name();
    if (!command.synopsis.empty()) left += " " + command.synopsis;
    PrintColumns(left, command.description);
  }
  Print("\nOptions:\n");
  for (const HelpLine& option : kGlobalOptions) PrintColumns(option.option, option.description);
  for (const auto& [option, description] : line.command_options) PrintColumns(option, description);
  Print("\nExit status: 0 success, 1 no such table or row (check: refused; diff: different), "
        "2 usage error,\n3 the library failed, a file cannot be read or written, or the output "
        "cannot be written.\n");
}

// CLI11's message with a lower-case start, as the client's messages read,
// unless it starts with a name in capitals ("CODE is required").
std::string Lowered(std::string text) {
  if (text.size() > 1 && std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

// The word that names the command: the first argument that is neither an
// option nor the value of --file. Empty when there is none.
std::string CommandWord(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") return i + 1 < arguments.size() ? arguments[i + 1] : "";
    if (argument == "--file") {
      ++i;
      continue;
    }
    if (!argument.empty() && argument[0] == '-') continue;
    return argument;
  }
  return "";
}

}  // namespace

int UsageError(const std::string& complaint) {
  Diagnose(complaint + kHelpPointer);
  return kExitUsage;
}

CLI::App* AddCommand(CommandLine* line, const std::string& name, const std::string& synopsis,
                     const std::string& description, std::function<int()> run) {
  CLI::App* parser = line->app.add_subcommand(name, description);
  // The global options may also follow the command's name.
  parser->fallthrough();
  // A command that runs out of memory says so and fails, rather than ending
  // the program with an exception nobody catches.
  auto guarded = [run = std::move(run)]() {
    try {
      return run();
    } catch (const std::bad_alloc&) {
      Diagnose("out of memory");
      return kExitFailure;
    }
  };
  line->commands.push_back(CommandLine::Command{parser, synopsis, description, std::move(guarded)});
  return parser;
}

void DescribeCommandOption(CommandLine* line, const std::string& option,
                           const std::string& description) {
  line->command_options.emplace_back(option, description);
}

int Run(const std::vector<std::string>& arguments) {
  system::PrepareStandardStreams();
  CommandLine line;
  line.app.name("kortab");
  line.app.set_help_flag();
  bool help = false;
  bool version = false;
  line.app.add_flag("-h,--help", help);
  line.app.add_flag("--version", version);
  CLI::Option* raw = line.app.add_flag("--raw", line.options.raw);
  CLI::Option* json = line.app.add_flag("--json", line.options.json);
  raw->excludes(json);
  line.app.add_option("--file", line.options.file);
  line.app.require_subcommand(0, 1);
  // Options are written "--name" on every system: an argument such as
  // "/srv/DICO-FR.KOR" is a file name, not a Windows-style option.
  line.app.allow_windows_style_options(false);

  AddVersionCommand(&line);
  AddTablesCommand(&line);
  AddInfoCommand(&line);
  AddLabelCommand(&line);
  AddRowsCommand(&line);
  AddCheckCommand(&line);
  AddSealCommand(&line);
  AddWhereCommand(&line);
  AddExportCommand(&line);
  AddBuildCommand(&line);
  AddDiffCommand(&line);

  const std::string word = CommandWord(arguments);
  const bool asks_help = std::find(arguments.begin(), arguments.end(), "--help") != arguments.end() ||
                         std::find(arguments.begin(), arguments.end(), "-h") != arguments.end();
  if (!word.empty() && !asks_help &&
      std::none_of(line.commands.begin(), line.commands.end(),
                   [&](const CommandLine::Command& c) { return c.parser->get_name() == word; })) {
    return UsageError("unknown command " + Quoted(word));
  }

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    line.app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (asks_help) {
      PrintHelp(line);
      return FinishOutput(kExitOk);
    }
    std::string where;
    for (const CommandLine::Command& command : line.commands) {
      if (command.parser->parsed()) where = command.parser->get_name() + ": ";
    }
    return UsageError(where + Lowered(error.what()));
  }
  if (help) {
    PrintHelp(line);
    return FinishOutput(kExitOk);
  }
  if (version) {
    Print("kortab %s\n", KORTAB_VERSION_TEXT);
    return FinishOutput(kExitOk);
  }
  for (const CommandLine::Command& command : line.commands) {
    if (command.parser->parsed()) return FinishOutput(command.run());
  }
  return UsageError("no command given");
}

}  // namespace kortab_cli
