// What both whole-load targets check of the exports' answers after a first
// query, whatever bytes the dictionary file held: every code one the export
// may return, every text under 521 bytes with its NUL and nothing written
// past it, the same source status in every answer, and, after a fault of the
// file, exactly the built-in tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dictionary/loader.h"
#include "dictionary/store.h"
#include "kortab.h"
#include "support/seal.h"

#include "fuzz_check.h"

namespace load_checks {

using namespace kortab;

constexpr std::size_t kBufferSize = 640;
constexpr unsigned char kSentinel = 0xA5;
// Enough to go past the tables' ends without making every run slow.
constexpr int kTablesWalked = 6;
constexpr uint16_t kRowsWalked = 48;

// A caller's output buffer, larger than the contract asks, pre-filled so that
// a write past the text shows. Its checks carry no coverage hooks: they are
// the harness, and would otherwise take most of each run.
#define HARNESS __attribute__((no_sanitize("coverage")))
// The byte loops over a buffer of our own go without the sanitizers' checks on
// each byte too, so that they run in vector steps.
#define HARNESS_LOOP __attribute__((no_sanitize("coverage", "address", "undefined")))
struct Output {
  char bytes[kBufferSize];
  HARNESS Output() { Clear(); }
  HARNESS void Clear() { std::memset(bytes, kSentinel, sizeof bytes); }
  HARNESS bool Untouched() const { return SentinelFrom(0); }
  // Every byte compared, without an early exit.
  HARNESS_LOOP bool SentinelFrom(std::size_t start) const {
    unsigned char differs = 0;
    for (std::size_t i = start; i < kBufferSize; ++i) differs |= static_cast<unsigned char>(bytes[i] ^ kSentinel);
    return differs == 0;
  }
  // Where the first NUL is, or KORTAB_TEXT_SIZE when none is within it.
  HARNESS_LOOP std::size_t TextLength() const {
    std::size_t length = 0;
    while (length < KORTAB_TEXT_SIZE && bytes[length] != '\0') ++length;
    return length;
  }
  // Holds a text under 521 bytes with its NUL, and nothing was written after it.
  HARNESS void CheckText() const {
    std::size_t length = TextLength();
    CHECK(length < KORTAB_TEXT_SIZE);
    CHECK(SentinelFrom(length + 1));
  }
  // Never read past the buffer, even when no text was written into it.
  std::string Text() const {
    const void* end = std::memchr(bytes, '\0', kBufferSize);
    return std::string(bytes, end ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes) : kBufferSize);
  }
};

// A writable input text, as a client passes one.
struct Input {
  char bytes[kBufferSize];
  HARNESS explicit Input(const std::string& text) {
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, text.data(), std::min(text.size(), kBufferSize - 1));
  }
};

inline bool IsStatus(uint16_t status) {
  return status == TAB_OK || status == TAB_ERR_READ || status == TAB_ERR_CHECKSUM ||
         status == TAB_ERR_LINE_TOO_LONG;
}

inline bool IsLookupResult(uint16_t result) {
  return result == TAB_OK || result == TAB_ERR_NO_TABLE || result == TAB_NOT_FOUND;
}

inline bool EndsWithSpace(const std::string& text) { return !text.empty() && text.back() == ' '; }


// What a first query answered: the built-in tables' answers are taken once
// with no file present, and every fallback must give them.
struct Snapshot {
  std::string version;
  std::string checksum;
  uint16_t table_count = 0;
};

// The first query: loads, and reports what was loaded.
inline uint16_t FirstQuery(uint16_t* status, Output* version, Output* checksum, uint16_t* table_count) {
  version->Clear();
  checksum->Clear();
  *status = 0xFFFF;
  return KORTAB_VersionTables(status, version->bytes, checksum->bytes, table_count);
}

inline void CheckSameStatus(uint16_t reported, uint16_t expected) { CHECK(reported == expected); }

// Every row of a table by number, each row looked up again by its keys.
inline void WalkTable(const std::string& name, uint16_t expected_status) {
  Output description, field_name;
  uint16_t status = 0xFFFF, row_count = 0xFFFF, max_row_size = 0xFFFF;
  Input table(name + "  ");
  uint16_t info = KORTAB_InfosSurTable(&status, table.bytes, description.bytes, field_name.bytes,
                                       &row_count, &max_row_size);
  CHECK(IsLookupResult(info));
  CheckSameStatus(status, expected_status);
  CHECK(std::strcmp(table.bytes, name.c_str()) == 0 || EndsWithSpace(name));
  description.CheckText();
  field_name.CheckText();
  if (info == TAB_OK) {
    CHECK(row_count >= 1);
    CHECK(max_row_size <= KORTAB_TEXT_SIZE);
  } else {
    CHECK(row_count == 0 && max_row_size == 0 && field_name.Text().empty());
  }

  for (uint16_t row = 0; row <= kRowsWalked; ++row) {
    Output code, key2, key3, label;
    uint16_t length = 0xFFFF;
    status = 0xFFFF;
    Input walked(name);
    uint16_t result = KORTAB_LectureEnregistrement(&status, walked.bytes, row, code.bytes, key2.bytes,
                                                   key3.bytes, &length, label.bytes);
    CHECK(IsLookupResult(result));
    CheckSameStatus(status, expected_status);
    for (const Output* text : {&code, &key2, &key3, &label}) text->CheckText();
    CHECK(length == std::strlen(label.bytes));
    if (row == 0) {
      CHECK(result != TAB_OK);
      continue;
    }
    if (info == TAB_OK) CHECK((result == TAB_OK) == (row <= row_count));
    if (result != TAB_OK) {
      CHECK(code.Text().empty() && key2.Text().empty() && key3.Text().empty() && length == 0);
      break;
    }

    // The row's record, its table name and five NULs included, is within the
    // table's largest. The table is the one the trimmed name finds, as the
    // query left it in its input: "NOM_TABLE " walks the rows of NOM_TABLE.
    std::size_t record = std::strlen(walked.bytes) + code.Text().size() + key2.Text().size() +
                         key3.Text().size() + length + 5;
    CHECK(record <= KORTAB_TEXT_SIZE);
    if (info == TAB_OK) CHECK(record <= max_row_size);

    // Looked up by its own keys, some row answers: this one or an earlier one.
    Input table_input(name), code_input(code.Text()), key2_input(key2.Text()), key3_input(key3.Text());
    Output found;
    uint16_t found_length = 0xFFFF;
    status = 0xFFFF;
    uint16_t lookup = KORTAB_LectureLibelle(&status, table_input.bytes, code_input.bytes, key2_input.bytes,
                                            key3_input.bytes, &found_length, found.bytes);
    CHECK(IsLookupResult(lookup));
    CheckSameStatus(status, expected_status);
    found.CheckText();
    CHECK(found_length == std::strlen(found.bytes));
    bool trimmed_away = EndsWithSpace(code.Text()) || EndsWithSpace(key2.Text()) || EndsWithSpace(key3.Text());
    if (!trimmed_away && !EndsWithSpace(name)) CHECK(lookup == TAB_OK);
  }
}

inline void Explore(uint16_t status) {
  std::string names[kTablesWalked + 4] = {"NOM_TABLE", "NOM_CHAMP", "G999", ""};
  int count = 4;
  for (uint16_t t = 0; t < g_store.table_count && count < kTablesWalked + 4; ++t) {
    names[count++] = g_store.directory[t].name;
  }
  for (int i = 0; i < count; ++i) WalkTable(names[i], status);

  // A miss and a wildcard-looking query.
  Input table("G102"), code("99"), key2("*"), key3("");
  Output label;
  uint16_t length = 0, reported = 0xFFFF;
  CHECK(IsLookupResult(KORTAB_LectureLibelle(&reported, table.bytes, code.bytes, key2.bytes, key3.bytes,
                                             &length, label.bytes)));
  CheckSameStatus(reported, status);
  label.CheckText();
}

// The checks of a first query that gave `result`, and then a round of
// queries on what it loaded.
inline void CheckLoad(uint16_t result, uint16_t status, const Output& version, const Output& checksum,
               uint16_t table_count, const Snapshot& built_in) {
  CHECK(result == TAB_OK);
  CHECK(IsStatus(status));
  // The version texts are either untouched (no G999 listed) or texts that fit.
  if (!version.Untouched()) version.CheckText();
  if (!checksum.Untouched()) checksum.CheckText();
  CHECK(table_count == g_store.table_count);

  if (status != TAB_OK) {
    // A fault of the file: the built-in tables, exactly.
    CHECK(version.Text() == built_in.version);
    CHECK(checksum.Text() == built_in.checksum);
    CHECK(table_count == built_in.table_count);
  }

  // The built-in tables are the same at every fallback: one table walked is enough there.
  if (status == TAB_OK) {
    Explore(status);
  } else {
    WalkTable("G102", status);
  }
}

// The built-in tables' answers; the caller has seen to it that no file is found.
inline Snapshot BuiltInAnswers() {
  Snapshot snapshot;
  uint16_t status = 0;
  Output version, checksum;
  CHECK(FirstQuery(&status, &version, &checksum, &snapshot.table_count) == TAB_OK);
  CHECK(status == TAB_ERR_FILE_OPEN);
  snapshot.version = version.Text();
  snapshot.checksum = checksum.Text();
  return snapshot;
}

// The file that an input stands for. Byte 0 steers the run, the rest is the file:
//   bit 0       the rest is sealed with a Checksum row that verifies, so that the
//               tables of a verified file get explored too;
//   bit 1       that row ends with LF alone instead of CR LF;
//   bits 2-3    a scripted fault, where the target can script one: 1 the k-th
//               allocation, 2 the byte read at offset 64 * k, 3 the k-th block
//               read, with k taken from byte 1.
struct FuzzInput {
  std::string file;
  int fault = 0;
  int k = 1;
};

inline FuzzInput ReadInput(const uint8_t* data, std::size_t size) {
  FuzzInput input;
  const uint8_t control = data[0];
  input.fault = (control >> 2) & 3;
  std::size_t skip = input.fault != 0 && size > 1 ? 2 : 1;
  input.k = skip == 2 ? data[1] + 1 : 1;
  input.file.assign(reinterpret_cast<const char*>(data) + skip, size - skip);
  if (control & 1) input.file = test_support::Seal(input.file, (control & 2) ? "\n" : "\r\n");
  return input;
}

}  // namespace load_checks
