// The client's command line: the global options, the commands, and which one
// runs. Each command lives in a file of its own (NAME_command.cpp) and adds
// itself with AddCommand; Run parses the arguments with CLI11 and calls it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kortab_cli {

// Exit statuses of every command.
constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;  // no such table or row; a file refused; dictionaries that differ
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 3;   // the library failed, a file cannot be read or written, or stdout

// The options written before the command.
struct GlobalOptions {
  bool raw = false;   // texts as the dictionary's Windows-1252 bytes
  bool json = false;  // one JSON document on standard output
  std::string file;   // answer the queries from this file rather than the installed dictionary
};

struct CommandLine {
  CLI::App app;
  GlobalOptions options;
  struct Command {
    CLI::App* parser;
    std::string synopsis;
    std::string description;
    std::function<int()> run;
    // The command's own options, written after its name: the lines under it in --help.
    std::vector<std::pair<std::string, std::string>> options;
  };
  std::vector<Command> commands;
};

// The global options that a command which names its own files does not take.
enum RefusedOption : unsigned { kRefuseFile = 1, kRefuseJson = 2, kRefuseRaw = 4 };

// The global options a command refuses, and what it reads in place of --file
// ("names its files itself"): a usage error for the first of them given, in
// the order --file, --json, --raw, before the command runs.
struct RefusedOptions {
  unsigned options = 0;
  const char* instead = "";
};

// Adds the command `name`; `run` is called when it is the one given and none
// of the `refused` options is. `synopsis` follows the name in --help, e.g.
// "TABLE CODE [KEY2 [KEY3]]".
CLI::App* AddCommand(CommandLine* line, const std::string& name, const std::string& synopsis,
                     const std::string& description, std::function<int()> run,
                     RefusedOptions refused = {});

// Adds a line for an option of `command` (as AddCommand gave it) to --help,
// under the command.
void DescribeCommandOption(CommandLine* line, CLI::App* command, const std::string& option,
                           const std::string& description);

// The name that -o takes for standard output.
inline constexpr char kStandardOutput[] = "-";

// What --force does, for the commands that replace a file.
inline constexpr char kForceHelp[] =
    "replace a read-only file, one with other hard links, or one whose owner, group, mode, ACL or extended "
    "attributes cannot be kept";

// A usage error: "kortab: COMPLAINT" and a pointer to --help on one line; 2.
int UsageError(const std::string& complaint);

// The commands, each from its own file.
void AddVersionCommand(CommandLine* line);
void AddTablesCommand(CommandLine* line);
void AddInfoCommand(CommandLine* line);
void AddLabelCommand(CommandLine* line);
void AddRowsCommand(CommandLine* line);
void AddCheckCommand(CommandLine* line);
void AddSealCommand(CommandLine* line);
void AddWhereCommand(CommandLine* line);
void AddExportCommand(CommandLine* line);
void AddBuildCommand(CommandLine* line);
void AddDiffCommand(CommandLine* line);
void AddInstallCommand(CommandLine* line);

// Runs the client on its arguments (UTF-8, program name excluded); the exit status.
int Run(const std::vector<std::string>& arguments);

}  // namespace kortab_cli
