// Every reason the maintainer's commands refuse or judge a dictionary file, in
// one table: the library's refusals (CheckFault, in the enum's order), the
// failures to examine a file, and the rules of the check's judgement. The rest
// of maintenance and the client read what a reason means from here alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kortab.h"
#include "maintenance/check.h"

namespace kortab {

// An error means a client gets a wrong, missing or unreachable answer for
// something the file plainly says; a warning is everything else.
enum class FindingKind : uint8_t { kError, kWarning };

struct RefusalRow {
  CheckFault fault;        // the refusal; kNone for a rule of the judgement
  uint16_t status;         // what a load of such a file leaves as SourceStatus
  const char* rule;        // the stable name, never null
  bool fault_of_file;      // judged by the file's content (accepted or not), rather than a
                           // failure to examine it
  bool mended_by_sealing;  // writing the Checksum row mends it
  const char* message;     // what the reason is, in a line
  FindingKind kind;
};

inline constexpr RefusalRow kRefusals[] = {
    // The library's refusals and the failures to examine, one row a CheckFault.
    {CheckFault::kNone, TAB_OK, "accepted", true, false, "the library accepts the file",
     FindingKind::kWarning},
    {CheckFault::kLineTooLong, TAB_ERR_LINE_TOO_LONG, "line-too-long", true, false,
     "a line over 521 characters", FindingKind::kError},
    {CheckFault::kTooFewTabs, TAB_ERR_READ, "too-few-fields", true, false,
     "a line with fewer than four tabs", FindingKind::kError},
    {CheckFault::kTooManyTables, TAB_ERR_READ, "too-many-tables", true, false,
     "a line that would open table 1,000", FindingKind::kError},
    {CheckFault::kTooManyRows, TAB_ERR_READ, "too-many-rows", true, false,
     "a line that would be row 65,536 of its table", FindingKind::kError},
    {CheckFault::kPoolFull, TAB_ERR_READ, "pool-full", true, false,
     "a line past the library's text blocks", FindingKind::kError},
    {CheckFault::kTooLarge, TAB_ERR_CHECKSUM, "too-large", true, false,
     "more than 65,535 bytes in front of the Checksum row", FindingKind::kError},
    {CheckFault::kNoChecksumRow, TAB_ERR_CHECKSUM, "no-checksum", true, true,
     "no Checksum row as the last line", FindingKind::kError},
    {CheckFault::kShortChecksumLabel, TAB_ERR_CHECKSUM, "short-checksum", true, true,
     "a Checksum row whose label is shorter than eight characters", FindingKind::kError},
    {CheckFault::kDigestMismatch, TAB_ERR_CHECKSUM, "checksum-mismatch", true, true,
     "a Checksum row that does not carry the digest of the rows", FindingKind::kError},
    {CheckFault::kCannotOpen, TAB_ERR_FILE_OPEN, "cannot-open", false, false,
     "the file could not be opened", FindingKind::kError},
    {CheckFault::kReadError, TAB_ERR_READ, "read-error", false, false,
     "a read or a close of the file failed", FindingKind::kError},
    {CheckFault::kFileChanged, TAB_ERR_CHECKSUM, "file-changed", false, false,
     "the file changed while it was being read", FindingKind::kError},
    {CheckFault::kOutOfMemory, TAB_ERR_MEMORY, "out-of-memory", false, false,
     "out of memory while examining the file", FindingKind::kError},

    // The check's judgement of a file the library accepts, in the order the
    // check reports them.
    {CheckFault::kNone, TAB_OK, "bom", true, false,
     "a UTF-8 byte-order mark before the first line, read as part of the first table's name",
     FindingKind::kError},
    {CheckFault::kNone, TAB_OK, "not-windows-1252", true, false,
     "text that reads as UTF-8 multi-byte sequences, served as Windows-1252", FindingKind::kError},
    {CheckFault::kNone, TAB_OK, "undefined-byte", true, false,
     "a byte that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)",
     FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "control-byte", true, false,
     "a NUL or another control byte inside a field (a NUL ends the field)", FindingKind::kError},
    {CheckFault::kNone, TAB_OK, "split-table", true, false,
     "a table whose rows come back after other tables: the later rows are out of reach",
     FindingKind::kError},
    {CheckFault::kNone, TAB_OK, "duplicate-row", true, false,
     "the same code, key2 and key3 as an earlier row: a label query never returns it",
     FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "unreachable-row", true, false,
     "an earlier row whose wildcards match everything this row would", FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "unlisted-table", true, false,
     "rows, but no NOM_TABLE row (or no NOM_TABLE at all): every query answers 12",
     FindingKind::kError},
    {CheckFault::kNone, TAB_OK, "listed-missing", true, false,
     "NOM_TABLE lists a table that has no rows", FindingKind::kError},
    {CheckFault::kNone, TAB_OK, "no-description", true, false,
     "NOM_TABLE lists the table only with a key2 or key3: info finds no description",
     FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "no-field-name", true, false,
     "no NOM_CHAMP row for a table: info gives its description but no field name",
     FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "no-version", true, false,
     "no Version row in G999: version prints an empty version text", FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "length-mismatch", true, false,
     "the declared label length is not the label's byte count", FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "empty-code", true, false,
     "a row whose code is empty: only a label query with an empty code reaches it",
     FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "untrimmable", true, false,
     "a table name, code, key2 or key3 ending with a space, which queries trim from theirs",
     FindingKind::kError},
    {CheckFault::kNone, TAB_OK, "mixed-line-ends", true, false,
     "some lines end with CR LF and others with LF alone", FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "extra-fields", true, false,
     "a tab after the label: the rest of the line is not part of the label", FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "unterminated-line", true, false,
     "text after the last line feed, which the library does not read as a row",
     FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "no-label-tab", true, false,
     "a line that ends after its declared length, with no tab before its empty label",
     FindingKind::kWarning},
    {CheckFault::kNone, TAB_OK, "checksum-form", true, false,
     "a Checksum row outside G999, with a key2 or key3, or without \"SHA-1 : \" before its digest",
     FindingKind::kWarning},
};
inline constexpr std::size_t kRefusalRowCount = sizeof kRefusals / sizeof kRefusals[0];

// The last CheckFault. The switch names every value without a default, so a
// value added to the enum stops the build (-Wswitch is an error here) until
// it has its case, and with it the question of which value is last.
constexpr bool IsLastCheckFault(CheckFault fault) {
  switch (fault) {
    case CheckFault::kNone:
    case CheckFault::kLineTooLong:
    case CheckFault::kTooFewTabs:
    case CheckFault::kTooManyTables:
    case CheckFault::kTooManyRows:
    case CheckFault::kPoolFull:
    case CheckFault::kTooLarge:
    case CheckFault::kNoChecksumRow:
    case CheckFault::kShortChecksumLabel:
    case CheckFault::kDigestMismatch:
    case CheckFault::kCannotOpen:
    case CheckFault::kReadError:
    case CheckFault::kFileChanged:
      return false;
    case CheckFault::kOutOfMemory:
      return true;
  }
  return false;
}
inline constexpr CheckFault kLastCheckFault = CheckFault::kOutOfMemory;
inline constexpr std::size_t kCheckFaultCount = static_cast<std::size_t>(kLastCheckFault) + 1;
static_assert(IsLastCheckFault(kLastCheckFault));

namespace refusal_table {

// The first rows are the CheckFaults, each at its own value; no row's name is
// null or empty, and no name is used twice.
constexpr bool FaultRowsInOrder() {
  if (kRefusalRowCount < kCheckFaultCount) return false;
  for (std::size_t i = 0; i < kCheckFaultCount; ++i) {
    if (static_cast<std::size_t>(kRefusals[i].fault) != i) return false;
  }
  for (std::size_t i = kCheckFaultCount; i < kRefusalRowCount; ++i) {
    if (kRefusals[i].fault != CheckFault::kNone || kRefusals[i].status != TAB_OK) return false;
  }
  return true;
}
constexpr bool NamesUnique() {
  for (std::size_t i = 0; i < kRefusalRowCount; ++i) {
    if (kRefusals[i].rule == nullptr || kRefusals[i].rule[0] == '\0') return false;
    if (kRefusals[i].message == nullptr) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (std::string_view(kRefusals[i].rule) == kRefusals[j].rule) return false;
    }
  }
  return true;
}
// Sealing mends only a fault of the file that the Checksum row carries.
constexpr bool SealingMendsFileFaults() {
  for (const RefusalRow& row : kRefusals) {
    if (row.mended_by_sealing && (!row.fault_of_file || row.status != TAB_ERR_CHECKSUM)) return false;
  }
  return true;
}

}  // namespace refusal_table

static_assert(refusal_table::FaultRowsInOrder(), "one row per CheckFault, in the enum's order");
static_assert(refusal_table::NamesUnique(), "every row has its own name");
static_assert(refusal_table::SealingMendsFileFaults());

// The row of a refusal.
constexpr const RefusalRow& RefusalOf(CheckFault fault) {
  return kRefusals[static_cast<std::size_t>(fault)];
}

// The row of a rule of the judgement by its name; null for a name it has not.
constexpr const RefusalRow* JudgementRule(std::string_view rule) {
  for (std::size_t i = kCheckFaultCount; i < kRefusalRowCount; ++i) {
    if (rule == kRefusals[i].rule) return &kRefusals[i];
  }
  return nullptr;
}

// The rule name of a refusal, e.g. "checksum-mismatch"; never null.
constexpr const char* RefusalRule(CheckFault fault) { return RefusalOf(fault).rule; }

// Whether the file was judged by its content (the library accepts it, or
// refuses it for a fault of its own) rather than not examined at all.
constexpr bool IsFaultOfFile(CheckFault fault) { return RefusalOf(fault).fault_of_file; }

// Whether writing the Checksum row mends the fault.
constexpr bool MendedBySealing(CheckFault fault) { return RefusalOf(fault).mended_by_sealing; }

}  // namespace kortab
