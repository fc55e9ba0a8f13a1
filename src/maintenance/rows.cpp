/*
 * Turns dictionary text into rows, along two paths. ReadDictionaryText loads the text into a store
 * through the library's source reader, and StoredRows lists what such a store holds. CutLines runs
 * the line reader alone and keeps each line's byte range and fields, with no store. When a load
 * stops early, the text's result, refusal and line tell why and where, and DescribeReadFault words
 * the reason.
 */
#include "maintenance/rows.h"

#include "dictionary/builtin_dictionary.h"
#include "dictionary/line_reader.h"
#include "dictionary/reading.h"
#include "dictionary/text_format.h"
#include "dictionary/text_source.h"
#include "kortab.h"
#include "maintenance/core_view.h"

namespace kortab {

// Failures leave the store in `text`, so ReleaseDictionaryText is still the caller's to call.
uint16_t ReadDictionaryText(std::string_view bytes, DictionaryText* text) {
  *text = DictionaryText{};
  if (CreateCandidate(&text->store) != TAB_OK) return text->result = TAB_ERR_MEMORY;
  if (TakePoolBlock(text->store) != TAB_OK) return text->result = TAB_ERR_MEMORY;

  // Read like the built-in text, which the loader never holds to the
  // verification's limit.
  CharSource source = TextCharSource(bytes.data(), bytes.size());
  SourceReading reading{};
  uint16_t result = ReadSourceIntoStore(text->store, &source, &reading);
  text->rows = reading.rows;
  text->refusal = reading.refused == RecordFault::kNone ? CheckFault::kNone : RefusedRecordFault(reading.refused);
  // The end of the data is the one good ending, so it becomes TAB_OK; `line` is set only when the
  // reading stopped early.
  if (result == TAB_END_OF_DATA) return text->result = TAB_OK;
  text->line = reading.line;
  return text->result = result;
}

uint16_t ReadBuiltInDictionary(DictionaryText* text) {
  return ReadDictionaryText(
      std::string_view(reinterpret_cast<const char*>(kBuiltInDictionary), kBuiltInDictionaryLength), text);
}

// `lines` is appended to, not cleared, and the numbering follows its size. On false, `rest` is the
// start of the line that could not be read, and the lines before it are kept.
bool CutLines(std::string_view text, std::vector<TextLine>* lines, std::size_t* rest) {
  CharSource source = TextCharSource(text.data(), text.size());
  char record[kLineRecordSize];
  uint16_t length = 0;
  DigestCount counted{};
  for (;;) {
    const std::size_t start = source.position;
    const uint32_t counted_before = counted.bytes;
    *rest = start;
    const uint16_t result = ReadDictionaryLine(&source, record, &length, &counted);
    if (result != TAB_OK) return result == TAB_END_OF_DATA;
    // A count that did not grow marks a line the digest skips, as it does Checksum rows.
    TextLine line{static_cast<uint32_t>(lines->size() + 1), start, source.position, counted.bytes == counted_before,
                  0, {}, {}, {}, {}, {}};
    std::string* fields[kRecordFields] = {&line.table, &line.code, &line.key2, &line.key3, &line.label};
    std::size_t field_start = 0;
    // Each NUL closes a field: in "T", NUL, "AB", NUL, the NUL at 1 gives "T" and the one at 4
    // gives bytes 2 and 3, "AB". Two NULs in a row give an empty field, and whatever follows the
    // fifth is dropped.
    for (std::size_t i = 0; i < length && line.fields < kRecordFields; ++i) {
      if (record[i] != '\0') continue;
      fields[line.fields++]->assign(record + field_start, i - field_start);
      field_start = i + 1;
    }
    lines->push_back(std::move(line));
  }
}

void ReleaseDictionaryText(DictionaryText* text) { ReleaseCandidate(&text->store); }

std::string DescribeReadFault(const DictionaryText& text) {
  // Tested on the result, since `refusal` is set only from a refused record.
  if (text.result == TAB_ERR_LINE_TOO_LONG) return "the line is longer than the 521 characters the library reads";
  // Has no default, so the compiler can point out a CheckFault added without a case.
  switch (text.refusal) {
    case CheckFault::kTooFewTabs:
      return "the line has fewer than four tabs; every row needs its table, code, key2, key3 and declared length";
    case CheckFault::kTooManyTables:
      return "the line would open table 1,000; the library holds at most 999";
    case CheckFault::kTooManyRows:
      return "the line would be row 65,536 of its table; a table holds at most 65,535";
    case CheckFault::kPoolFull:
      return "the line does not fit in the library's text blocks";
    // No refusal of a line by the store.
    case CheckFault::kNone:
    case CheckFault::kLineTooLong:
    case CheckFault::kTooLarge:
    case CheckFault::kNoChecksumRow:
    case CheckFault::kShortChecksumLabel:
    case CheckFault::kDigestMismatch:
    case CheckFault::kCannotOpen:
    case CheckFault::kReadError:
    case CheckFault::kFileChanged:
    case CheckFault::kOutOfMemory:
      break;
  }
  return "the library cannot read it";
}

std::vector<DictionaryRow> StoredRows(const CandidateDictionary* store) {
  std::vector<DictionaryRow> rows;
  uint32_t line = 0;
  // Runs of a table are entries of their own, in the order of their first
  // line, so the directory walked in order gives the lines in order.
  for (uint16_t t = 0; t < store->table_count; ++t) {
    const TableEntry& table = store->directory[t];
    const RowNode* row = table.first_row;
    for (uint16_t r = 0; r < table.row_count; ++r, row = row->next) {
      rows.push_back(DictionaryRow{table.name, row->code, row->key2, row->key3, row->label, ++line});
    }
  }
  return rows;
}

}  // namespace kortab
