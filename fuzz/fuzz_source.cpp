// The editable source over arbitrary bytes, checking what export and build
// rely on: a source that reads composes back into a source that reads into
// the same rows, and the dictionary text built from those rows reads, through
// the loader's own reading, into the same rows again, unless a line is too
// long for the library. A source that does not read names a place inside it.
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/text_format.h"
#include "kortab.h"
#include "maintenance/compose.h"
#include "maintenance/rows.h"
#include "maintenance/source.h"

#include "fuzz_check.h"

using namespace kortab;

namespace {

bool SameRows(const std::vector<DictionaryRow>& a, const std::vector<DictionaryRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].table != b[i].table || a[i].code != b[i].code || a[i].key2 != b[i].key2 ||
        a[i].key3 != b[i].key3 || a[i].label != b[i].label) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Most inputs begin with the first line, so that the rows get exercised.
  std::string text(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1) != 0) text = std::string(kSourceHeader) + "\n" + text.substr(1);

  std::vector<DictionaryRow> rows;
  SourceError error;
  if (!ParseSource(text, &rows, &error)) {
    CHECK(error.fault != SourceFault::kNone);
    CHECK(error.line >= 1 && error.column >= 1);
    CHECK(!DescribeSourceError(error).empty());
    return 0;
  }

  std::vector<DictionaryRow> again;
  CHECK(ParseSource(ComposeSource(rows), &again, &error));
  CHECK(SameRows(rows, again));

  for (const DictionaryRow& row : rows) {
    CHECK(row.code != kChecksumCode);
    if (ComposeDictionaryLine(row).size() > kMaxLineLength) return 0;
  }
  DictionaryText built;
  const uint16_t result = ReadDictionaryText(ComposeDictionaryBody(rows), &built);
  // Only the store's limits can refuse a text of well-formed lines.
  CHECK(result == TAB_OK || result == TAB_ERR_READ);
  if (result == TAB_OK) CHECK(SameRows(rows, StoredRows(built.store)));
  ReleaseDictionaryText(&built);
  return 0;
}
