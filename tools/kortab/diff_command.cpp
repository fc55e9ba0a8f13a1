// kortab diff OLD NEW: what changed between two dictionaries, each a
// dictionary file or a source (told apart by the first line), as the label
// queries see them. 0 the same content, 1 different, 2 usage error, 3 a file
// cannot be read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kortab.h"
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "maintenance/compose.h"
#include "maintenance/diff.h"
#include "maintenance/rows.h"
#include "maintenance/source.h"

namespace kortab_cli {

namespace {

using kortab::DiffChange;
using kortab::DictionaryDifference;
using kortab::RowDifference;
using kortab::TableDifference;

struct DiffOptions {
  std::string old_path;
  std::string new_path;
};

// Reads a dictionary file, or a source as the file it builds; false once it has said why not.
bool ReadDictionary(const std::string& path, kortab::DictionaryText* text) {
  *text = kortab::DictionaryText{};
  std::string bytes, why;
  if (!ReadFileBytes(path, &bytes, &why)) {
    Diagnose(why);
    return false;
  }
  if (kortab::IsSourceText(bytes)) {
    std::vector<kortab::DictionaryRow> rows;
    kortab::SourceError error;
    if (!kortab::ParseSource(bytes, &rows, &error)) {
      Annotate(path + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
               ": error: " + kortab::DescribeSourceError(error));
      return false;
    }
    bytes = kortab::ComposeDictionaryBody(rows);
  }
  const uint16_t result = kortab::ReadDictionaryText(bytes, text);
  if (result == TAB_OK) return true;
  if (result == TAB_ERR_MEMORY) {
    Diagnose("out of memory while reading " + path);
  } else {
    Annotate(path + ":" + std::to_string(text->line) + ": error: the library cannot read this line (" +
             (result == TAB_ERR_LINE_TOO_LONG ? "longer than 521 characters"
                                              : "too few tabs, or a limit of the store") + ")");
  }
  kortab::ReleaseDictionaryText(text);
  return false;
}

std::string Text(const std::string& bytes, bool raw) { return Quoted(ForDisplay(bytes.c_str(), raw)); }

std::string Text(const std::optional<std::string>& bytes, bool raw) {
  return bytes ? Text(*bytes, raw) : "(none)";
}

// "\"30\"", or with its keys where either is set: "\"30\" \"3\"".
std::string Key(const RowDifference& row, bool raw) {
  std::string key = Text(row.code, raw);
  if (!row.key2.empty() || !row.key3.empty()) key += " " + Text(row.key2, raw);
  if (!row.key3.empty()) key += " " + Text(row.key3, raw);
  return key;
}

const char* ChangeName(DiffChange change) {
  switch (change) {
    case DiffChange::kAdded: return "added";
    case DiffChange::kRemoved: return "removed";
    case DiffChange::kChanged: break;
  }
  return "changed";
}

void PrintRows(const TableDifference& table, bool raw) {
  for (const RowDifference& row : table.rows) {
    switch (row.change) {
      case DiffChange::kAdded:
        Print("  + %s: %s\n", Key(row, raw).c_str(), Text(row.new_label, raw).c_str());
        break;
      case DiffChange::kRemoved:
        Print("  - %s: %s\n", Key(row, raw).c_str(), Text(row.old_label, raw).c_str());
        break;
      case DiffChange::kChanged:
        Print("  ~ %s: %s -> %s\n", Key(row, raw).c_str(), Text(row.old_label, raw).c_str(),
              Text(row.new_label, raw).c_str());
        break;
    }
  }
}

void PrintText(const DiffOptions& options, const DictionaryDifference& difference, bool raw) {
  if (difference.old_version != difference.new_version) {
    Print("version: %s -> %s\n", Text(difference.old_version, raw).c_str(),
          Text(difference.new_version, raw).c_str());
  }
  unsigned long counts[2][3] = {};  // tables, rows; by change
  for (const TableDifference& table : difference.tables) {
    ++counts[0][static_cast<int>(table.change)];
    if (table.change == DiffChange::kAdded) {
      Print("table %s added: %s, field name %s\n", table.name.c_str(), Text(table.new_description, raw).c_str(),
            Text(table.new_field_name, raw).c_str());
    } else if (table.change == DiffChange::kRemoved) {
      Print("table %s removed: %s\n", table.name.c_str(), Text(table.old_description, raw).c_str());
    } else {
      Print("table %s changed\n", table.name.c_str());
      if (kortab::DescriptionChanged(table)) {
        Print("  description: %s -> %s\n", Text(table.old_description, raw).c_str(),
              Text(table.new_description, raw).c_str());
      }
      if (kortab::FieldNameChanged(table)) {
        Print("  field name: %s -> %s\n", Text(table.old_field_name, raw).c_str(),
              Text(table.new_field_name, raw).c_str());
      }
    }
    PrintRows(table, raw);
    for (const RowDifference& row : table.rows) ++counts[1][static_cast<int>(row.change)];
  }
  if (kortab::SameContent(difference)) {
    Print("%s and %s: the same content\n", options.old_path.c_str(), options.new_path.c_str());
    return;
  }
  Print("%s and %s differ: tables %lu added, %lu removed, %lu changed; rows %lu added, %lu removed, %lu changed\n",
        options.old_path.c_str(), options.new_path.c_str(), counts[0][0], counts[0][1], counts[0][2], counts[1][0],
        counts[1][1], counts[1][2]);
}

Json Optional(const std::optional<std::string>& text) { return text ? Json(ToUtf8(*text)) : Json(nullptr); }

Json Pair(const std::optional<std::string>& old_text, const std::optional<std::string>& new_text) {
  return Json{{"old", Optional(old_text)}, {"new", Optional(new_text)}};
}

void PrintJsonDocument(const DiffOptions& options, const DictionaryDifference& difference) {
  Json tables = Json::array();
  for (const TableDifference& table : difference.tables) {
    Json rows = Json::array();
    for (const RowDifference& row : table.rows) {
      const bool had = row.change != DiffChange::kAdded;
      const bool has = row.change != DiffChange::kRemoved;
      rows.push_back(Json{{"change", ChangeName(row.change)},
                          {"code", ToUtf8(row.code)},
                          {"key2", ToUtf8(row.key2)},
                          {"key3", ToUtf8(row.key3)},
                          {"old", had ? Json(ToUtf8(row.old_label)) : Json(nullptr)},
                          {"new", has ? Json(ToUtf8(row.new_label)) : Json(nullptr)}});
    }
    tables.push_back(Json{{"table", table.name},
                          {"change", ChangeName(table.change)},
                          {"description", Pair(table.old_description, table.new_description)},
                          {"field_name", Pair(table.old_field_name, table.new_field_name)},
                          {"rows", rows}});
  }
  PrintJson(Json{{"old", options.old_path},
                 {"new", options.new_path},
                 {"same", kortab::SameContent(difference)},
                 {"version", Pair(difference.old_version, difference.new_version)},
                 {"tables", tables}});
}

int Diff(const GlobalOptions& global, const DiffOptions& options) {
  kortab::DictionaryText old_text, new_text;
  if (!ReadDictionary(options.old_path, &old_text)) return kExitFailure;
  if (!ReadDictionary(options.new_path, &new_text)) {
    kortab::ReleaseDictionaryText(&old_text);
    return kExitFailure;
  }
  DictionaryDifference difference;
  kortab::CompareDictionaries(old_text.store, new_text.store, &difference);
  kortab::ReleaseDictionaryText(&old_text);
  kortab::ReleaseDictionaryText(&new_text);
  if (global.json) {
    PrintJsonDocument(options, difference);
  } else {
    PrintText(options, difference, global.raw);
  }
  return kortab::SameContent(difference) ? kExitOk : kExitNotFound;
}

}  // namespace

void AddDiffCommand(CommandLine* line) {
  auto options = std::make_shared<DiffOptions>();
  CLI::App* command = AddCommand(line, "diff", "OLD NEW",
                                 "what changed between two dictionary files or sources, as the queries see them",
                                 [line, options] { return Diff(line->options, *options); },
                                 RefusedOptions{kRefuseFile, "names its files itself"});
  command->add_option("OLD", options->old_path)->required();
  command->add_option("NEW", options->new_path)->required();
}

}  // namespace kortab_cli
