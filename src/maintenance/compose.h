// The text of a dictionary file, composed without touching any file: the rows
// that build writes, the Checksum row that seals a text, and what seal keeps
// of an existing file. The digest itself comes from the caller, who takes it
// with the verification's own reading of the bytes written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/limits.h"
#include "maintenance/source.h"

namespace kortab {

// `digest` (20 bytes) as 40 uppercase hexadecimal digits.
std::string HexDigest(const unsigned char* digest);

// The dictionary line of one row: its five fields with the label's byte count
// declared in front of the label, ended by CR LF.
std::string ComposeDictionaryLine(const DictionaryRow& row);

// Every row's line, in order: what build writes in front of the Checksum row.
std::string ComposeDictionaryBody(const std::vector<DictionaryRow>& rows);

// The column, in the row's source line, of byte `offset` (from 0) of its
// dictionary line; past the label, the end of the source line.
uint32_t SourceColumnOfLineByte(const DictionaryRow& row, std::size_t offset);

// The row G999 Checksum whose label carries `digest`, ended by `line_end`.
std::string ComposeChecksumRow(const unsigned char* digest, std::string_view line_end);

// What seal does to a file's text.
enum class SealChange : uint16_t {
  kReplaced,              // the last line was a Checksum row
  kReplacedUnterminated,  // the text ended in a Checksum row without its line end
  kTerminated,            // the text ended inside a line, which becomes a row
  kAppended,              // the Checksum row goes after the last line
};

enum class SealFault : uint16_t {
  kNone,
  kLineTooLong,    // a line is too long for the library's reader
  kEarlyChecksum,  // `line` is a Checksum row in front of the last line
};

struct SealBody {
  SealFault fault;
  uint32_t line;          // kEarlyChecksum
  std::string body;       // everything that stays in front of the new Checksum row
  std::string line_end;   // the file's own: CR LF when its first line ends so, else LF
  SealChange change;
  uint32_t body_lines;    // rows in the body
  uint32_t dropped_returns;  // carriage returns alone after the last line feed, left out
};

// What stays of `text` once sealed: every line but a last Checksum row, and a
// line end for an unfinished last line; carriage returns alone after the last
// line feed are no line, and are left out. False with `seal->fault` when sealing
// cannot make the text verify; the body is still the one a forced seal writes
// (for a line too long, the whole text, ended).
bool ComposeSealBody(std::string_view text, SealBody* seal);

}  // namespace kortab
