// The library's limits and the Checksum row's form, as the maintainer's
// features and the client use them: maintenance's own copies, so that the
// client reaches no header of the core; check.cpp holds them equal to the
// core's at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kortab::limits {

inline constexpr uint16_t kMaxLineLength = 521;    // characters a line may have, its line end included
inline constexpr uint16_t kLineRecordSize = 521;   // the bytes of a line's record
inline constexpr uint32_t kMaxDigestedBytes = 65535;  // bytes in front of the Checksum row
inline constexpr std::size_t kMaxTables = 999;
inline constexpr uint16_t kMaxRowCount = 65535;    // rows of one table
inline constexpr std::size_t kMaxPoolBlocks = 64;  // text blocks of the store
inline constexpr std::size_t kPoolBlockSize = 30720;
inline constexpr int kRecordFields = 5;
inline constexpr uint16_t kDigestSize = 20;        // SHA-1
inline constexpr char kChecksumCode[] = "Checksum";
inline constexpr char kChecksumLabelPrefix[] = "SHA-1 : ";
inline constexpr std::size_t kChecksumLabelPrefixLength = sizeof kChecksumLabelPrefix - 1;
inline constexpr std::size_t kFileNameSize = 256;  // a name the search forms: 255 characters and the NUL

}  // namespace kortab::limits
