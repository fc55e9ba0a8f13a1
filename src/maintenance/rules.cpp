/*
 * Judges a dictionary text for what the library would read but serve wrongly, and returns the
 * findings in line order. FindWarnings has CutLines split the text, then passes once over the
 * lines: CheckBytes looks inside each one, full rows are grouped into tables by the first run of
 * each name, and each row is compared with the rows before it in its table. CheckMetaTables comes
 * last, because it needs every table known. Tables hold pointers into the vector of lines, so that
 * vector must be complete before grouping starts and must not change afterwards. All checks report
 * through one Collector, whose findings are sorted at the end.
 */
#include "maintenance/rules.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "api/table_search.h"
#include "dictionary/text_format.h"
#include "integrity/checksum.h"
#include "kortab.h"
#include "maintenance/code_page.h"
#include "maintenance/refusals.h"
#include "maintenance/rows.h"

namespace kortab {

namespace {


using Line = TextLine;

// The first run of adjacent rows under one name; rows of a later run of the same name are not
// added to it.
struct Table {
  std::string name;
  uint32_t first_line;
  // Borrowed from the vector of lines in FindWarnings, in file order, which the searches for a
  // first match rely on.
  std::vector<const Line*> rows;
};

// A field as a message shows it: in double quotes, control bytes as \xHH.
std::string Shown(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up do not turn negative where char is signed and pass for
  // control bytes.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::string Hex(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

// The length of a well-formed UTF-8 multi-byte sequence at `p`, or 0.
std::size_t Utf8SequenceAt(const unsigned char* p, std::size_t available) {
  // C0 and C1 could begin only overlong forms, and F5 and above only values past U+10FFFF, so none
  // of them counts as a lead byte. C3 A9 gives 2; a lone E9 followed by a letter gives 0, as
  // Windows-1252 text should.
  std::size_t length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                     : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
  // This test must come before the loop, which would otherwise read past the bytes available when
  // a sequence is cut short.
  if (length == 0 || length > available) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return length;
}

struct Collector {
  std::vector<RuleFinding> findings;
  void Add(uint32_t line, const char* rule, std::string message) {
    // The assert is gone when NDEBUG is defined; the finding is then added whatever its rule name.
    assert(JudgementRule(rule) != nullptr && "every rule has its row in the table of refusals");
    // The finding keeps the pointer and not a copy of the name, so pass a string literal or
    // something that outlives the findings.
    findings.push_back(RuleFinding{line, rule, std::move(message)});
  }
};

// The bytes of one line: what is wrong inside its fields.
void CheckBytes(const unsigned char* text, const Line& line, Collector* out) {
  std::size_t end = line.end - 1;  // the line feed
  // One carriage return right before the line feed belongs to the line end. With two in a row, the
  // first stays in the range and is reported as a control byte.
  if (end > line.start && text[end - 1] == kCarriageReturn) --end;
  const unsigned char* bytes = text + line.start;
  const std::size_t size = end - line.start;

  // Each flag limits its rule to the first case in the line, so a line full of such bytes gives
  // one finding a rule.
  bool control = false, undefined = false, utf8 = false;
  int tabs = 0;
  // Offsets of the declared length, the field between the fourth and the fifth tab. In "T, C,
  // empty, empty, 5, Label" with tabs for the commas, the tabs stand at 1, 3, 4, 5 and 7, so the
  // range is 6 to 7 and holds "5".
  std::size_t declared_start = 0, declared_end = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    if (c == kTab) {
      ++tabs;
      if (tabs == 4) declared_start = i + 1;
      if (tabs == 5) declared_end = i;
      if (tabs == 6) {
        out->Add(line.number, "extra-fields",
                 "a tab after the label: " + Shown(std::string(bytes + i + 1, bytes + size)) +
                     " is not part of the label");
      }
      // A tab is itself below 0x20; without this it would be reported as a control byte.
      continue;
    }
    if (!control && (c < 0x20 || c == 0x7F)) {
      control = true;
      out->Add(line.number, "control-byte",
               c == 0 ? "a NUL byte inside a field: the library ends the field there and shifts the "
                        "fields after it"
               : c == kCarriageReturn ? "a carriage return inside a field, which the library drops"
                                      : "control byte " + Hex(c) + " inside a field");
    }
    if (!undefined && IsUndefinedWindows1252(c)) {
      undefined = true;
      out->Add(line.number, "undefined-byte",
               "byte " + Hex(c) + ", which Windows-1252 leaves undefined");
    }
    // A byte-order mark is a finding of its own.
    const bool in_mark = line.number == 1 && line.start == 0 && i < 3 && text[0] == 0xEF &&
                         size >= 3 && bytes[1] == 0xBB && bytes[2] == 0xBF;
    // The mark EF BB BF has the shape of a three-byte sequence, so without the exception it would
    // be reported here a second time.
    if (!utf8 && c >= 0x80 && !in_mark) {
      std::size_t length = Utf8SequenceAt(bytes + i, size - i);
      if (length > 0) {
        utf8 = true;
        std::string sequence;
        for (std::size_t k = 0; k < length; ++k) {
          if (k > 0) sequence += ' ';
          sequence += Hex(bytes[i + k]);
        }
        out->Add(line.number, "not-windows-1252",
                 "bytes " + sequence + " read as UTF-8; the library serves them as Windows-1252 " +
                     Shown(std::string(bytes + i, bytes + i + length)) +
                     " (the file must be in Windows-1252)");
      }
    }
  }

  if (line.fields == kRecordFields) {
    // No fifth tab closed the declared length, so it runs to the end of the line, line end
    // excluded.
    if (tabs == 4) declared_end = size;
    const std::string declared(bytes + declared_start, bytes + declared_end);
    const std::string actual = std::to_string(line.label.size());
    // Compared as text, not as numbers: for a label of five bytes "5" passes, while "05" or an
    // empty field is a mismatch.
    if (declared != actual) {
      out->Add(line.number, "length-mismatch",
               "the declared label length is " + Shown(declared) + ", the label has " + actual +
                   " bytes");
    }
    // kortab build and seal write a tab before every label and the Checksum
    // row in one form; a file in another form verifies, but its source does
    // not build back into the same bytes.
    if (tabs == 4) {
      out->Add(line.number, "no-label-tab",
               "the line ends after its declared length, with no tab before the label: the library reads "
               "an empty label, and kortab build writes the tab");
    }
    if (line.code == kChecksumCode &&
        (line.table != kInformationTable || !line.key2.empty() || !line.key3.empty() ||
         line.label.compare(0, kChecksumLabelPrefixLength, kChecksumLabelPrefix) != 0)) {
      out->Add(line.number, "checksum-form",
               "the Checksum row is not G999 Checksum with empty keys and a label that begins \"SHA-1 : \": "
               "the library accepts it, but kortab seal and build write that form");
    }
    if (line.code.empty()) {
      out->Add(line.number, "empty-code",
               "the row's code is empty: only a label query whose code is empty reaches it");
    }
    const std::string* names[] = {&line.table, &line.code, &line.key2, &line.key3};
    const char* what[] = {"table name", "code", "key2", "key3"};
    for (int k = 0; k < 4; ++k) {
      const std::string& field = *names[k];
      // The test for an empty field must come first, since back() needs a character. Keys that
      // start with '*' are exempt because they match as wildcards whatever follows; in a table
      // name or code the star has no such role here.
      if (field.empty() || field.back() != ' ' || (k >= 2 && field[0] == '*')) continue;
      out->Add(line.number, "untrimmable",
               "the " + std::string(what[k]) + " " + Shown(field) +
                   " ends with a space; queries trim theirs, so none can match it");
    }
  }
}

// Whether a query that would match row `later` always finds `earlier` first.
// A stored wildcard matches every key asked for; a fixed key only itself.
bool Covers(const Line& earlier, const Line& later) {
  // An earlier "*" covers a later "A", but an earlier "A" does not cover a later "*": a query for
  // "B" still reaches the later row.
  auto key_covers = [](const std::string& e, const std::string& l) {
    const bool e_wild = !e.empty() && e[0] == '*';
    const bool l_wild = !l.empty() && l[0] == '*';
    return e_wild || (!l_wild && e == l);
  };
  // Both keys must be covered: an earlier ("*", "X") leaves a later ("A", "Y") within reach. Codes
  // are not looked at, so the caller compares them first.
  return key_covers(earlier.key2, later.key2) && key_covers(earlier.key3, later.key3);
}

// The first row of `table` with `code` that the empty key2 and key3 match.
const Line* FindMetaRow(const Table* table, const std::string& code) {
  // Lets callers pass the result of a failed table lookup straight in.
  if (table == nullptr) return nullptr;
  for (const Line* row : table->rows) {
    if (row->code == code && (row->key2.empty() || row->key2[0] == '*') &&
        (row->key3.empty() || row->key3[0] == '*')) {
      return row;
    }
  }
  return nullptr;
}

// NOM_TABLE, NOM_CHAMP and G999 as the queries use them.
void CheckMetaTables(const std::vector<Line>& lines, const std::vector<Table>& tables,
                     const std::map<std::string, std::size_t>& first_runs, Collector* out) {

  auto table_named = [&](const std::string& name) -> const Table* {
    auto found = first_runs.find(name);
    return found == first_runs.end() ? nullptr : &tables[found->second];
  };
  const Table* listing = table_named(kTableOfTables);
  std::set<std::string> listed;
  if (listing != nullptr) {
    // A code counts as listed whatever its row's keys are; whether info can find that row is a
    // separate question, put to FindMetaRow below.
    for (const Line* row : listing->rows) listed.insert(row->code);
  }
  auto exists = [&](const std::string& name) { return listed.count(name) && table_named(name); };
  // Where a finding about something absent is placed when there is no table to point at; 1 for a
  // text without lines.
  const uint32_t last_line = lines.empty() ? 1 : lines.back().number;

  if (listing == nullptr) {
    out->Add(1, "unlisted-table", "no NOM_TABLE table: every query answers 12 (no such table)");
  } else {
    for (const Line* row : listing->rows) {
      if (table_named(row->code) == nullptr) {
        out->Add(row->number, "listed-missing",
                "NOM_TABLE lists table " + Shown(row->code) + ", which has no rows: every query of "
                "it answers 12");
      }
    }
  }
  const bool fields_usable = exists(kTableOfFields);
  if (listing != nullptr && !fields_usable) {
    out->Add(table_named(kTableOfFields) ? table_named(kTableOfFields)->first_line : last_line,
            "no-field-name", "no NOM_CHAMP table that NOM_TABLE lists: info answers 12 for every table");
  }
  for (const Table& table : tables) {
    if (listing == nullptr) break;
    if (!listed.count(table.name)) {
      out->Add(table.first_line, "unlisted-table",
              "table " + Shown(table.name) + " has rows but no NOM_TABLE row: every query of it "
              "answers 12");
      continue;
    }
    // NOM_TABLE has to list itself too. When it does not, this loop reports it as unlisted, and
    // findings about descriptions would add nothing.
    if (!exists(kTableOfTables)) continue;  // info finds no table at all
    if (FindMetaRow(listing, table.name) == nullptr) {
      out->Add(table.first_line, "no-description",
              "NOM_TABLE lists table " + Shown(table.name) + " only with a key2 or key3: info finds "
              "no description");
    } else if (fields_usable && FindMetaRow(table_named(kTableOfFields), table.name) == nullptr) {
      out->Add(table.first_line, "no-field-name",
              "table " + Shown(table.name) + " has no NOM_CHAMP row: info gives its description "
              "but no field name");
    }
  }
  // Null both when G999 has no rows and when NOM_TABLE does not list it; either way the version
  // row counts as missing.
  const Table* information = exists(kInformationTable) ? table_named(kInformationTable) : nullptr;
  if (FindMetaRow(information, kVersionCode) == nullptr) {
    out->Add(information ? information->first_line : last_line, "no-version",
            "no Version row in G999 (listed by NOM_TABLE, with empty key2 and key3): version "
            "prints an empty version text");
  }
}

}  // namespace

std::vector<RuleFinding> FindWarnings(const unsigned char* text, std::size_t size) {
  Collector out;
  if (size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
    out.Add(1, "bom", "a UTF-8 byte-order mark before the first line: the library reads it as part "
                      "of the first table's name");
  }
  std::size_t rest = 0;
  std::vector<Line> lines;
  const bool complete = CutLines(std::string_view(reinterpret_cast<const char*>(text), size), &lines, &rest);

  // Line ends: the first line's kind is the file's.
  auto ends_with_cr = [&](const Line& line) {
    // The length test keeps a line made of a lone line feed from looking at the byte before its
    // own start, which for the first line lies outside the text.
    return line.end - line.start >= 2 && text[line.end - 2] == kCarriageReturn;
  };
  for (const Line& line : lines) {
    if (ends_with_cr(line) != ends_with_cr(lines[0])) {
      out.Add(line.number, "mixed-line-ends",
              std::string("this line ends with ") + (ends_with_cr(line) ? "CR LF" : "LF alone") +
                  ", line 1 with " + (ends_with_cr(lines[0]) ? "CR LF" : "LF alone"));
      // Only the first line that differs is reported; otherwise one odd first line would flag
      // nearly the whole file.
      break;
    }
  }

  // The tables as the queries see them: the first run of each name.
  std::vector<Table> tables;
  // Holds indexes rather than pointers, because adding a table can move the others in memory.
  std::map<std::string, std::size_t> first_runs;
  const std::string* previous = nullptr;
  Table* current = nullptr;
  for (const Line& line : lines) {
    CheckBytes(text, line, &out);
    // A short row leaves `previous` as it was, so full rows of one table on both sides of it still
    // form one run.
    if (line.fields < kRecordFields) continue;  // refused by the library
    if (previous == nullptr || line.table != *previous) {
      auto found = first_runs.find(line.table);
      if (found != first_runs.end()) {
        // For rows of A, A, B, A the fourth starts a second run of A: it is reported once, and a
        // null `current` keeps the rest of that run out of the comparisons.
        current = nullptr;
        out.Add(line.number, "split-table",
                "table " + Shown(line.table) + " comes back after other tables (its first run "
                "starts at line " + std::to_string(tables[found->second].first_line) +
                    "): the rows from here to the next table are out of reach");
      } else {
        first_runs.emplace(line.table, tables.size());
        tables.push_back(Table{line.table, line.number, {}});
        // Taken anew after each push_back, which may have moved the tables; nothing is added while
        // the pointer is in use.
        current = &tables.back();
      }
    }
    previous = &line.table;
    if (current == nullptr) continue;

    for (const Line* earlier : current->rows) {
      if (earlier->code != line.code) continue;
      // Must come before Covers, which is true for equal keys as well. The earliest match wins:
      // after rows with key2 "*", "A" and "A" and equal key3, the third is reported as unreachable
      // because of the first, not as a duplicate of the second.
      if (earlier->key2 == line.key2 && earlier->key3 == line.key3) {
        out.Add(line.number, "duplicate-row",
                "the same code " + Shown(line.code) + ", key2 and key3 as line " +
                    std::to_string(earlier->number) + ": a label query never returns this row");
        break;
      }
      if (Covers(*earlier, line)) {
        out.Add(line.number, "unreachable-row",
                "line " + std::to_string(earlier->number) + " (code " + Shown(line.code) + ", key2 " +
                    Shown(earlier->key2) + ", key3 " + Shown(earlier->key3) +
                    ") matches every query this row would: a label query never returns it");
        break;
      }
    }
    // Added even when just reported, so that later rows and the meta table checks see the table in
    // full.
    current->rows.push_back(&line);
  }

  if (rest < size && complete) {
    out.Add(static_cast<uint32_t>(lines.size() + 1), "unterminated-line",
            "the last line has no line feed, so the library does not read it as a row");
  }
  // The tables of a text the reader stopped in are not the file's.
  if (complete) CheckMetaTables(lines, tables, first_runs, &out);

  // Stable, so findings on the same line keep the order in which the checks made them.
  std::stable_sort(out.findings.begin(), out.findings.end(),
                   [](const RuleFinding& a, const RuleFinding& b) { return a.line < b.line; });
  return out.findings;
}

}  // namespace kortab
