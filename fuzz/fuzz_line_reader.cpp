// The line reader alone over arbitrary bytes, line after line as the loader
// reads them, checking what every caller relies on: a record of at most 521
// bytes and never more than the characters taken, the digest count grown by
// exactly those characters unless the line's code is "Checksum", and no
// result but TAB_OK, TAB_END_OF_DATA or TAB_ERR_LINE_TOO_LONG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dictionary/line_reader.h"
#include "kortab.h"

#include "fuzz_check.h"

using namespace kortab;

namespace {

// The code field of a raw line, worked out from its bytes alone: what follows
// the first tab up to the next tab or the line's end, carriage returns left
// out, read up to a NUL byte of the file when it holds one, as it is compared.
bool HasChecksumCode(const std::string& line) {
  std::size_t start = line.find('\t');
  if (start == std::string::npos) return false;
  std::string code;
  for (std::size_t i = start + 1; i < line.size() && line[i] != '\t' && line[i] != '\n'; ++i) {
    if (line[i] != '\r') code += line[i];
  }
  return std::strcmp(code.c_str(), kChecksumCode) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CharSource source = TextCharSource(text.data(), text.size());
  // Exactly the record's size on the heap, so that AddressSanitizer sees a byte written past it.
  std::unique_ptr<char[]> record(new char[kLineRecordSize]);
  DigestCount digest{};

  for (;;) {
    const std::size_t start = source.position;
    const uint32_t count_before = digest.bytes;
    uint16_t length = 0xFFFF;
    uint16_t result = ReadDictionaryLine(&source, record.get(), &length, &digest);
    const std::size_t consumed = source.position - start;

    if (result == TAB_END_OF_DATA) {
      // The unfinished last line gives nothing and counts nothing.
      CHECK(source.position == text.size());
      CHECK(text.find('\n', start) == std::string::npos);
      CHECK(digest.bytes == count_before);
      return 0;
    }
    if (result == TAB_ERR_LINE_TOO_LONG) {
      // Refused at its 522nd character, before any line feed.
      CHECK(consumed == kMaxLineLength + 1u);
      CHECK(text.find('\n', start) >= start + kMaxLineLength);
      CHECK(digest.bytes == count_before);
      return 0;
    }
    CHECK(result == TAB_OK);

    const std::string line = text.substr(start, consumed);
    CHECK(consumed >= 1 && consumed <= kMaxLineLength);
    CHECK(line.back() == '\n' && line.find('\n') == consumed - 1);
    CHECK(length >= 1 && length <= kLineRecordSize && length <= consumed);
    CHECK(record[length - 1] == '\0');
    const uint32_t added = digest.bytes - count_before;
    CHECK(added == (HasChecksumCode(line) ? 0u : consumed));
  }
}
