// kortab diff [--contents] OLD NEW: what client programs get differently
// from two dictionaries, each a dictionary file or a source (told apart by
// the first line; a source stands for the file that build makes of it).
// First each side's status as the library would load it: a side that the
// library refuses gives clients the built-in dictionary, which is compared in
// its place (unless --contents, which compares the files' own rows). Then
// every answer of the exports, table by table: each row number that a query
// by number answers otherwise, then what moved, came, went or changed. 0 the
// same answers, 1 different, 2 usage error, 3 a file cannot be read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kortab.h"
#include "kortab/command_line.h"
#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "maintenance/check.h"
#include "maintenance/refusals.h"
#include "maintenance/compose.h"
#include "maintenance/diff.h"
#include "maintenance/rows.h"
#include "maintenance/source.h"

namespace kortab_cli {

namespace {

using kortab::DiffChange;
using kortab::DictionaryDifference;
using kortab::NumberedRow;
using kortab::NumberedRowDifference;
using kortab::RowDifference;
using kortab::TableDifference;

// CLI11 writes the parsed arguments into these members through references, so one object has to
// live from AddDiffCommand until the command has run.
struct DiffOptions {
  std::string old_path;
  std::string new_path;
  bool contents = false;
};

// One side of the comparison.
struct Side {
  std::string path;
  bool source = false;             // a source, judged and compared as the file build makes of it
  kortab::DictionaryCheck check{};  // the library's verdict on the file (the one built, for a source)
  // The check found a fault. This is set with --contents too, whereas built_in holds only without
  // it, so a refused side whose built_in is false was read with --contents.
  bool refused = false;
  bool built_in = false;           // the built-in dictionary is compared in its place
  // Holds the store that CompareDictionaries reads, so the side must outlive the comparison.
  kortab::DictionaryText text{};   // what is compared
  Side() = default;
  // A copy would leave the same text to two destructors, and the second would release it again.
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  // This runs also when ReadSide gave up before it filled text, which is then still the empty
  // value from the initializer.
  ~Side() { kortab::ReleaseDictionaryText(&text); }
};

// The file that build makes of a source, and the library's verdict on it:
// built, judged and read back where no one else reads it.
bool BuildSource(const std::string& path, const std::string& source, Side* side, std::string* built) {
  std::vector<kortab::DictionaryRow> rows;
  kortab::SourceError error;
  // A source that does not parse ends the command with status 3 and does not count as a refusal,
  // because there is no built file that the library could give a verdict on.
  if (!kortab::ParseSource(source, &rows, &error)) {
    Annotate(path + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
             ": error: " + kortab::DescribeSourceError(error));
    return false;
  }
  // Called while the temporary file exists. WriteSealedTemporary removes that file before it
  // returns, so the verdict and the bytes both have to be taken in here.
  auto judge = [&](const std::string& temporary) {
    kortab::CheckDictionaryFile(temporary.c_str(), &side->check);
    // A refusal by the library is a result and not a failure: it stays in side->check and the
    // bytes are still read. Only a check that could not judge the file stops here, which makes the
    // outcome kNotAccepted and BuildSource return false.
    if (!kortab::IsFaultOfFile(side->check.fault)) {
      ReportCannotExamine(temporary, side->check);
      return false;
    }
    std::string why;
    if (ReadFileBytes(temporary, built, &why)) return true;
    Diagnose(why);
    return false;
  };
  // The sealing needs somewhere to put its digest. The comparison does not use it, since the
  // Checksum row is already in the bytes that judge reads back.
  unsigned char digest[kortab::limits::kDigestSize];
  // The rows become a body, the body gets its Checksum row ended by CR LF, and judge sees the
  // finished file. An outcome other than kWritten has been reported by the time it arrives here,
  // so the callers add no message.
  return WriteSealedTemporary(kortab::ComposeDictionaryBody(rows), "\r\n", judge, digest) == WriteOutcome::kWritten;
}

// Reads one side: its verdict, and what is compared. False once it has said why not.
bool ReadSide(const std::string& path, bool contents, Side* side) {
  side->path = path;
  std::string bytes, why;
  if (!ReadFileBytes(path, &bytes, &why)) {
    Diagnose(why);
    return false;
  }
  if (kortab::IsSourceText(bytes)) {
    side->source = true;
    std::string built;
    if (!BuildSource(path, bytes, side, &built)) return false;
    // From here on a source is handled as the file built from it: bytes now holds the built
    // dictionary, so the reading below is the same for both kinds.
    bytes = std::move(built);
  } else {
    kortab::CheckDictionaryFile(path.c_str(), &side->check);
    if (!kortab::IsFaultOfFile(side->check.fault)) {
      ReportCannotExamine(path, side->check);
      return false;
    }
  }
  // built_in depends on refused, so the order counts. A refused file without --contents gives
  // built_in true and the built-in dictionary is read; with --contents it gives false and the
  // file's own bytes are read.
  side->refused = side->check.fault != kortab::CheckFault::kNone;
  side->built_in = side->refused && !contents;
  const uint16_t result =
      side->built_in ? kortab::ReadBuiltInDictionary(&side->text) : kortab::ReadDictionaryText(bytes, &side->text);
  // With --contents a refused file may hold lines that the reader cannot take. The command then
  // ends with status 3, as a part of the rows would make a misleading comparison.
  if (result == TAB_OK) return true;
  if (result == TAB_ERR_MEMORY) {
    Diagnose("out of memory while reading " + path);
  } else {
    Annotate(path + ":" + std::to_string(side->text.line) + ": error: the library cannot read this line (" +
             (result == TAB_ERR_LINE_TOO_LONG ? "longer than 521 characters"
                                              : "too few tabs, or a limit of the store") + ")");
  }
  return false;
}

// The text is made fit for display first and quoted afterwards, so an empty text still shows as a
// pair of quotes.
std::string Text(const std::string& bytes, bool raw) { return Quoted(ForDisplay(bytes.c_str(), raw)); }

// An absent value prints without quotes, which tells it from an empty text and from a text that
// happens to read (none).
std::string Text(const std::optional<std::string>& bytes, bool raw) {
  return bytes ? Text(*bytes, raw) : "(none)";
}

// "\"30\"", or with its keys where either is set: "\"30\" \"3\"".
std::string Key(const std::string& code, const std::string& key2, const std::string& key3, bool raw) {
  // A key3 without a key2 still prints the empty key2, so that each text keeps its place: code 30
  // with only key3 3 gives "30" "" "3", while code 30 with only key2 3 gives "30" "3".
  std::string key = Text(code, raw);
  if (!key2.empty() || !key3.empty()) key += " " + Text(key2, raw);
  if (!key3.empty()) key += " " + Text(key3, raw);
  return key;
}

std::string Key(const RowDifference& row, bool raw) { return Key(row.code, row.key2, row.key3, raw); }

// A row as a query by number gives it: its key and its label.
std::string RowText(const NumberedRow& row, bool raw) {
  return Key(row.code, row.key2, row.key3, raw) + ": " + Text(row.label, raw);
}

// These names are also the values of "change" in the JSON document, so programs that read the
// document depend on them. kChanged leaves the switch for the return below it.
const char* ChangeName(DiffChange change) {
  switch (change) {
    case DiffChange::kAdded: return "added";
    case DiffChange::kRemoved: return "removed";
    case DiffChange::kMoved: return "moved";
    case DiffChange::kChanged: break;
  }
  return "changed";
}

// What clients get from a side, and why.
std::string SideSummary(const Side& side) {
  // An accepted source with status 0 reads "a source; the file built from it: accepted (status
  // 0)"; for a dictionary file the part before "accepted" is missing.
  std::string summary = side.source ? "a source; the file built from it: " : "";
  const std::string status = " (status " + std::to_string(side.check.status) + ")";
  if (!side.refused) return summary + "accepted" + status;
  summary += "refused" + status;
  return summary + (side.built_in ? ": clients get the built-in dictionary, compared in its place"
                                  : "; its own rows are compared (--contents)");
}

void PrintSide(const char* which, const Side& side) {
  Print("%s %s: %s\n", which, side.path.c_str(), SideSummary(side).c_str());
  // The finding is about the file named on the command line, even where the built-in dictionary is
  // compared in its place.
  if (side.refused) Print("%s\n", FormatFinding(side.path, RefusalFinding(side.check)).c_str());
}

void PrintNumbered(const NumberedRowDifference& row, bool raw) {
  switch (row.change) {
    case DiffChange::kAdded:
      // The cast gives %lu exactly the type it expects, whatever integer type the row number has;
      // the other cases need it for the same reason.
      Print("  row %lu added: %s\n", static_cast<unsigned long>(row.new_number), RowText(row.new_row, raw).c_str());
      break;
    case DiffChange::kRemoved:
      Print("  row %lu removed: %s\n", static_cast<unsigned long>(row.old_number), RowText(row.old_row, raw).c_str());
      break;
    case DiffChange::kMoved:
      Print("  row %lu moved to row %lu: %s\n", static_cast<unsigned long>(row.old_number),
            static_cast<unsigned long>(row.new_number), RowText(row.new_row, raw).c_str());
      break;
    case DiffChange::kChanged: {
      // The second number shows only when it differs: a row changed where it stands reads "row 5
      // changed", and one that also went from 5 to 7 reads "row 5 (now row 7) changed".
      std::string numbers = "row " + std::to_string(row.old_number);
      if (row.new_number != row.old_number) numbers += " (now row " + std::to_string(row.new_number) + ")";
      Print("  %s changed: %s -> %s\n", numbers.c_str(), RowText(row.old_row, raw).c_str(),
            RowText(row.new_row, raw).c_str());
      break;
    }
  }
}

// These rows are matched by key and not by number: each has one key and up to two labels. A change
// that PrintNumbered has shown under its row number can therefore show again here under its key.
void PrintLabels(const TableDifference& table, bool raw) {
  for (const RowDifference& row : table.rows) {
    switch (row.change) {
      case DiffChange::kAdded:
        Print("  + %s: %s\n", Key(row, raw).c_str(), Text(row.new_label, raw).c_str());
        break;
      case DiffChange::kRemoved:
        Print("  - %s: %s\n", Key(row, raw).c_str(), Text(row.old_label, raw).c_str());
        break;
      // This takes the changed rows. A row matched by its key is added, removed or changed, and
      // PrintText has counters for just these three.
      default:
        Print("  ~ %s: %s -> %s\n", Key(row, raw).c_str(), Text(row.old_label, raw).c_str(),
              Text(row.new_label, raw).c_str());
        break;
    }
  }
}

// Zero takes the plural: 0 rows, 1 row, 2 rows.
std::string Rows(unsigned count) { return std::to_string(count) + (count == 1 ? " row" : " rows"); }

// Noun and verb change together: "1 row number answers differently", but "2 row numbers answer
// differently".
std::string RowNumbers(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " row number answers" : " row numbers answer") + " differently";
}

// "3 row numbers answer differently: 1, 2, 13", every number written out.
void PrintDifferingRowNumbers(const TableDifference& table) {
  const std::vector<uint32_t>& numbers = table.differing_row_numbers;
  // A table can differ without any row number doing so, for instance in its description alone, and
  // then gets no such line.
  if (numbers.empty()) return;
  std::string list;
  // The separator goes in front of each number except the first, so nothing trails after the last
  // one.
  for (uint32_t number : numbers) list += (list.empty() ? "" : ", ") + std::to_string(number);
  Print("  %s: %s\n", RowNumbers(numbers.size()).c_str(), list.c_str());
}

// With --contents the verdicts are still printed but make no difference: two files with equal
// content and statuses 0 and 5 count as the same. Without it they differ, because client programs
// see the status.
bool StatusDiffers(const Side& old_side, const Side& new_side, bool contents) {
  return !contents && old_side.check.status != new_side.check.status;
}

void PrintText(const Side& old_side, const Side& new_side, bool contents, const DictionaryDifference& difference,
               bool raw) {
  PrintSide("old", old_side);
  PrintSide("new", new_side);
  if (StatusDiffers(old_side, new_side, contents)) {
    Print("status: %u -> %u\n", old_side.check.status, new_side.check.status);
  }
  if (difference.old_version != difference.new_version) {
    Print("version: %s -> %s\n", Text(difference.old_version, raw).c_str(), Text(difference.new_version, raw).c_str());
  }
  if (difference.old_checksum != difference.new_checksum) {
    Print("checksum: %s -> %s\n", Text(difference.old_checksum, raw).c_str(),
          Text(difference.new_checksum, raw).c_str());
  }
  if (difference.old_table_count != difference.new_table_count) {
    Print("table count: %u -> %u\n", difference.old_table_count, difference.new_table_count);
  }
  // DiffChange serves as the index, so the order of its enumerators counts: the closing line takes
  // 0 as added, 1 as removed, 2 as changed and 3 as moved. Tables and labels have three places
  // because a moved change must not occur among them.
  unsigned long tables[3] = {}, numbered[4] = {}, labels[3] = {};  // by change
  std::size_t differing_row_numbers = 0;
  for (const TableDifference& table : difference.tables) {
    ++tables[static_cast<int>(table.change)];
    if (table.change == DiffChange::kAdded) {
      Print("table %s added: %s, field name %s, %s, largest row %u\n", table.name.c_str(),
            Text(table.new_description, raw).c_str(), Text(table.new_field_name, raw).c_str(),
            Rows(table.new_row_count).c_str(), table.new_largest_row);
    } else if (table.change == DiffChange::kRemoved) {
      Print("table %s removed: %s, %s\n", table.name.c_str(), Text(table.old_description, raw).c_str(),
            Rows(table.old_row_count).c_str());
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
      if (table.old_row_count != table.new_row_count) {
        Print("  row count: %u -> %u\n", table.old_row_count, table.new_row_count);
      }
      if (table.old_largest_row != table.new_largest_row) {
        Print("  largest row: %u -> %u\n", table.old_largest_row, table.new_largest_row);
      }
    }
    // From here on added and removed tables are treated like changed ones, so their rows are
    // listed and counted as well.
    PrintDifferingRowNumbers(table);
    differing_row_numbers += table.differing_row_numbers.size();
    // What moved, came, went or changed, behind those numbers.
    for (const NumberedRowDifference& row : table.numbered) {
      PrintNumbered(row, raw);
      ++numbered[static_cast<int>(row.change)];
    }
    PrintLabels(table, raw);
    for (const RowDifference& row : table.rows) ++labels[static_cast<int>(row.change)];
  }
  const std::string sides = old_side.path + " and " + new_side.path;
  // Equal content is not enough. Two files refused with different statuses both have the built-in
  // dictionary compared in their place, so the content is equal while the status differs; the line
  // below then says "status" and gives zero counts.
  if (kortab::SameContent(difference) && !StatusDiffers(old_side, new_side, contents)) {
    Print("%s: the same content: clients get the same answers from both\n", sides.c_str());
    return;
  }
  // The wording puts moved before changed, so numbered[3] comes before numbered[2]. The arguments
  // have to stay in step with the text.
  Print("%s differ: %stables %lu added, %lu removed, %lu changed; %s; rows by number %lu added, %lu removed, "
        "%lu moved, %lu changed; labels %lu added, %lu removed, %lu changed\n",
        sides.c_str(), StatusDiffers(old_side, new_side, contents) ? "status; " : "", tables[0], tables[1], tables[2],
        RowNumbers(differing_row_numbers).c_str(), numbered[0], numbered[1], numbered[3], numbered[2], labels[0],
        labels[1], labels[2]);
}

// An absent text becomes null and an empty one stays an empty string. The conversion is needed
// because the dictionary's bytes are Windows-1252, while JSON text is UTF-8.
Json Optional(const std::optional<std::string>& text) { return text ? Json(ToUtf8(*text)) : Json(nullptr); }

Json Pair(const std::optional<std::string>& old_text, const std::optional<std::string>& new_text) {
  return Json{{"old", Optional(old_text)}, {"new", Optional(new_text)}};
}

// Presence is passed apart from the value because these are plain numbers: without it a table
// missing on one side would seem to have a count of 0 there instead of null.
Json Numbers(bool old_present, unsigned old_value, bool new_present, unsigned new_value) {
  return Json{{"old", old_present ? Json(old_value) : Json(nullptr)},
              {"new", new_present ? Json(new_value) : Json(nullptr)}};
}

Json RowJson(const NumberedRow& row) {
  return Json{{"code", ToUtf8(row.code)}, {"key2", ToUtf8(row.key2)}, {"key3", ToUtf8(row.key3)},
              {"label", ToUtf8(row.label)}};
}

// The members line, rule and reason exist only for a refused side, so a reader has to look at
// accepted first. For a source, compared says "file" as well, because what is compared is the file
// built from it.
Json SideJson(const Side& side) {
  Json document{{"path", side.path},
                {"kind", side.source ? "source" : "file"},
                {"status", side.check.status},
                {"accepted", !side.refused},
                {"compared", side.built_in ? "built-in" : "file"}};
  if (side.refused) {
    const Finding refusal = RefusalFinding(side.check);
    document["line"] = refusal.line;
    document["rule"] = refusal.rule;
    document["reason"] = refusal.message;
  }
  return document;
}

// There is no raw parameter, unlike in PrintText: the dictionary's texts go through ToUtf8
// whatever --raw says.
void PrintJsonDocument(const Side& old_side, const Side& new_side, bool contents,
                       const DictionaryDifference& difference) {
  Json tables = Json::array();
  for (const TableDifference& table : difference.tables) {
    // These tell on which sides the table exists. An added table has before false, so its old row
    // count and old largest row are null.
    const bool before = table.change != DiffChange::kAdded;
    const bool after = table.change != DiffChange::kRemoved;
    Json numbered = Json::array();
    for (const NumberedRowDifference& row : table.numbered) {
      // An added row has no old number or content and a removed one no new; moved and changed rows
      // have both.
      const bool had = row.change != DiffChange::kAdded;
      const bool has = row.change != DiffChange::kRemoved;
      numbered.push_back(Json{{"change", ChangeName(row.change)},
                              {"old_row", had ? Json(row.old_number) : Json(nullptr)},
                              {"new_row", has ? Json(row.new_number) : Json(nullptr)},
                              {"old", had ? RowJson(row.old_row) : Json(nullptr)},
                              {"new", has ? RowJson(row.new_row) : Json(nullptr)}});
    }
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
                          {"row_count", Numbers(before, table.old_row_count, after, table.new_row_count)},
                          {"largest_row", Numbers(before, table.old_largest_row, after, table.new_largest_row)},
                          {"differing_row_count", table.differing_row_numbers.size()},
                          {"differing_row_numbers", table.differing_row_numbers},
                          {"numbered_rows", numbered},
                          {"rows", rows}});
  }
  PrintJson(Json{{"old", old_side.path},
                 {"new", new_side.path},
                 {"same", kortab::SameContent(difference) && !StatusDiffers(old_side, new_side, contents)},
                 {"contents", contents},
                 {"sides", Json{{"old", SideJson(old_side)}, {"new", SideJson(new_side)}}},
                 {"version", Pair(difference.old_version, difference.new_version)},
                 {"checksum", Pair(difference.old_checksum, difference.new_checksum)},
                 {"table_count", Numbers(true, difference.old_table_count, true, difference.new_table_count)},
                 {"tables", tables}});
}

int Diff(const GlobalOptions& global, const DiffOptions& options) {
  // Both sides live to the end of the function: the comparison reads their stores and the printing
  // their verdicts. Their destructors release the texts on every return.
  Side old_side, new_side;
  // The first side that cannot be read ends the command, so trouble with NEW is reported only once
  // OLD has been read.
  if (!ReadSide(options.old_path, options.contents, &old_side)) return kExitFailure;
  if (!ReadSide(options.new_path, options.contents, &new_side)) return kExitFailure;
  DictionaryDifference difference;
  kortab::CompareDictionaries(old_side.text.store, new_side.text.store, &difference);
  if (global.json) {
    PrintJsonDocument(old_side, new_side, options.contents, difference);
  } else {
    PrintText(old_side, new_side, options.contents, difference, global.raw);
  }
  // The exit status rests on the same two tests as the closing line of PrintText and the "same"
  // member of the JSON document. A change to one has to be made in all three, or the output and
  // the status would disagree.
  const bool same = kortab::SameContent(difference) && !StatusDiffers(old_side, new_side, options.contents);
  return same ? kExitOk : kExitNotFound;
}

}  // namespace

void AddDiffCommand(CommandLine* line) {
  // Shared because the lambda below keeps the object alive after this function returns, and
  // because std::function needs a callable that can be copied.
  auto options = std::make_shared<DiffOptions>();
  // The lambda captures line as a pointer and reads its options only when it runs, since the
  // global options are not parsed yet at this point. Only --file is refused; Diff uses both --json
  // and --raw.
  CLI::App* command = AddCommand(line, "diff", "OLD NEW [--contents]",
                                 "what client programs get differently from two dictionary files or sources",
                                 [line, options] { return Diff(line->options, *options); },
                                 RefusedOptions{kRefuseFile, "names its files itself"});
  command->add_option("OLD", options->old_path)->required();
  command->add_option("NEW", options->new_path)->required();
  command->add_flag("--contents", options->contents);
  DescribeCommandOption(line, command, "--contents",
                        "compare the files' own rows, even where the library refuses a file");
}

}  // namespace kortab_cli
