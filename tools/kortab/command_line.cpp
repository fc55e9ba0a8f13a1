#include "kortab/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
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
    {"-h, --help", "show this text (kortab help COMMAND or COMMAND --help: that command's)"},
    {"-V, --version", "show the client's version"},
    {"--", "end the options: every later argument is a command's argument"},
};

// A command's line in the help's left column: its name and synopsis.
std::string CommandUsage(const CommandLine::Command& command) {
  std::string usage = command.parser->get_name();
  if (!command.synopsis.empty()) usage += " " + command.synopsis;
  return usage;
}

// The help's two columns: every description starts after the widest left text.
void PrintHelp(const CommandLine& line) {
  constexpr const char* kOptionIndent = "    ";
  std::size_t width = 0;
  for (const CommandLine::Command& command : line.commands) {
    width = std::max(width, CommandUsage(command).size());
    for (const auto& option : command.options) width = std::max(width, 4 + option.first.size());
  }
  for (const HelpLine& option : kGlobalOptions) width = std::max(width, std::strlen(option.option));
  const int column = static_cast<int>(width);
  auto columns = [column](const std::string& left, const char* right) {
    Print("  %-*s  %s\n", column, left.c_str(), right);
  };
  Print("Usage: kortab [--raw | --json] [--file FILE] COMMAND [ARGUMENTS]\n\nCommands:\n");
  for (const CommandLine::Command& command : line.commands) {
    columns(CommandUsage(command), command.description.c_str());
    // A command's own options follow its name, so they are listed under it.
    for (const auto& [option, description] : command.options) {
      columns(kOptionIndent + option, description.c_str());
    }
  }
  Print("\nOptions, before the command (also accepted after its name):\n");
  for (const HelpLine& option : kGlobalOptions) columns(option.option, option.description);
  Print("\nExit status: 0 success, 1 no such table or row (check: refused; diff: different), "
        "2 usage error,\n3 the library failed, a file cannot be read or written, or the output "
        "cannot be written.\n");
}

// One command's help: its synopsis, what it does, and its own options.
void PrintCommandHelp(const CommandLine::Command& command) {
  Print("Usage: kortab [OPTIONS] %s\n\n%s\n", CommandUsage(command).c_str(), command.description.c_str());
  if (!command.options.empty()) {
    std::size_t width = 0;
    for (const auto& option : command.options) width = std::max(width, option.first.size());
    Print("\nOptions of %s:\n", command.parser->get_name().c_str());
    for (const auto& [option, description] : command.options) {
      Print("  %-*s  %s\n", static_cast<int>(width), option.c_str(), description.c_str());
    }
  }
  Print("\nThe options before the command, and the exit statuses: kortab --help\n");
}

const CommandLine::Command* FindCommand(const CommandLine& line, const std::string& name) {
  for (const CommandLine::Command& command : line.commands) {
    if (command.parser->get_name() == name) return &command;
  }
  return nullptr;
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

// Whether --json is among the options (before any "--"), found before the
// parse so that a usage error gets its error document too.
bool AsksJson(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--json") return true;
  }
  return false;
}

int RunCommand(const std::vector<std::string>& arguments);

}  // namespace

int UsageError(const std::string& complaint) {
  Diagnose(complaint + kHelpPointer);
  return kExitUsage;
}

namespace {

// A usage error for the first of the `refused` options that `options` holds;
// kExitOk when none.
int RefuseGlobalOptions(const GlobalOptions& options, const std::string& command, RefusedOptions refused) {
  if ((refused.options & kRefuseFile) && !options.file.empty()) {
    return UsageError("--file is for the queries; " + command + " " + refused.instead);
  }
  if ((refused.options & kRefuseJson) && options.json) {
    return UsageError("--json is not available for " + command);
  }
  if ((refused.options & kRefuseRaw) && options.raw) {
    return UsageError("--raw is not available for " + command);
  }
  return kExitOk;
}

}  // namespace

CLI::App* AddCommand(CommandLine* line, const std::string& name, const std::string& synopsis,
                     const std::string& description, std::function<int()> run, RefusedOptions refused) {
  CLI::App* parser = line->app.add_subcommand(name, description);
  // The global options may also follow the command's name.
  parser->fallthrough();
  // A command that runs out of memory says so and fails, rather than ending
  // the program with an exception nobody catches.
  auto guarded = [line, name, refused, run = std::move(run)]() {
    try {
      if (int refusal = RefuseGlobalOptions(line->options, name, refused)) return refusal;
      return run();
    } catch (const std::bad_alloc&) {
      Diagnose("out of memory");
      return kExitFailure;
    }
  };
  line->commands.push_back(CommandLine::Command{parser, synopsis, description, std::move(guarded), {}});
  return parser;
}

void DescribeCommandOption(CommandLine* line, CLI::App* command, const std::string& option,
                           const std::string& description) {
  for (CommandLine::Command& known : line->commands) {
    if (known.parser == command) known.options.emplace_back(option, description);
  }
}

// Every run ends here, so that a failed write to stdout, and with --json a
// failure's error document, are never missed.
int Run(const std::vector<std::string>& arguments) {
  system::PrepareStandardStreams();
  if (AsksJson(arguments)) ExpectJsonDocument();
  return FinishOutput(RunCommand(arguments));
}

namespace {

// --help: the help of the command named, or the whole help.
int PrintHelpAsked(const CommandLine& line, const std::string& word) {
  const CommandLine::Command* command = FindCommand(line, word);
  if (command != nullptr && word != "help") {
    PrintCommandHelp(*command);
  } else {
    PrintHelp(line);
  }
  return kExitOk;
}

int RunCommand(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.app.name("kortab");
  line.app.set_help_flag();
  bool help = false;
  bool version = false;
  line.app.add_flag("-h,--help", help);
  line.app.add_flag("-V,--version", version);
  CLI::Option* raw = line.app.add_flag("--raw", line.options.raw);
  CLI::Option* json = line.app.add_flag("--json", line.options.json);
  raw->excludes(json);
  CLI::Option* file = line.app.add_option("--file", line.options.file);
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
  AddInstallCommand(&line);
  // help [COMMAND]: the help, or that command's.
  auto topic = std::make_shared<std::string>();
  CLI::App* help_command = AddCommand(&line, "help", "[COMMAND]", "show the help, or COMMAND's", [&line, topic] {
    if (topic->empty()) {
      PrintHelp(line);
      return kExitOk;
    }
    const CommandLine::Command* command = FindCommand(line, *topic);
    if (command == nullptr) return UsageError("help: unknown command " + Quoted(*topic));
    PrintCommandHelp(*command);
    return kExitOk;
  });
  help_command->add_option("COMMAND", *topic);

  const std::string word = CommandWord(arguments);
  const bool asks_help = std::find(arguments.begin(), arguments.end(), "--help") != arguments.end() ||
                         std::find(arguments.begin(), arguments.end(), "-h") != arguments.end();
  if (!word.empty() && !asks_help &&
      std::none_of(line.commands.begin(), line.commands.end(),
                   [&](const CommandLine::Command& c) { return c.parser->get_name() == word; })) {
    return UsageError("unknown command " + Quoted(word));
  }

  // "--file=" names no file either, but CLI11 would take the next word as
  // its value.
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--file=") return UsageError("--file needs a file name, not an empty one");
  }

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    line.app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (asks_help) return PrintHelpAsked(line, word);
    std::string where;
    for (const CommandLine::Command& command : line.commands) {
      if (command.parser->parsed()) where = command.parser->get_name() + ": ";
    }
    return UsageError(where + Lowered(error.what()));
  }
  if (help) return PrintHelpAsked(line, word);
  if (version) {
    Print("kortab %s\n", KORTAB_VERSION_TEXT);
    return kExitOk;
  }
  // An empty name would otherwise read as no --file at all, and the command
  // would answer from the installed dictionary instead.
  if (file->count() > 0 && line.options.file.empty()) return UsageError("--file needs a file name, not an empty one");
  for (const CommandLine::Command& command : line.commands) {
    if (command.parser->parsed()) return command.run();
  }
  return UsageError("no command given");
}

}  // namespace

}  // namespace kortab_cli
