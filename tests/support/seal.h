// Test files that verify: the Checksum line that seals given bytes, worked out
// with the independent reference SHA-1 rather than the library's own.
#pragma once

#include <string>

namespace kortab::test_support {

// A G999 Checksum line with `label` as it stands: declared length, tabs and `line_end`.
std::string ChecksumLine(const std::string& label, const std::string& line_end = "\r\n");

// "SHA-1 : " and the 40 uppercase digits of the SHA-1 of `body`.
std::string ChecksumLabel(const std::string& body);

// `body` followed by the Checksum line that makes it verify.
std::string Seal(const std::string& body, const std::string& line_end = "\r\n");

}  // namespace kortab::test_support
