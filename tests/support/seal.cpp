/*
 * Appends to a body a checksum row whose digest covers the body alone, not the row itself.
 */
#include "support/seal.h"

#include "support/reference_sha1.h"

namespace kortab::test_support {

std::string ChecksumLine(const std::string& label, const std::string& line_end) {
  // A label from ChecksumLabel declares 48: 8 characters of prefix and 40 digits.
  return "G999\tChecksum\t\t\t" + std::to_string(label.size()) + "\t" + label + line_end;
}

std::string ChecksumLabel(const std::string& body) { return "SHA-1 : " + ReferenceSha1Hex(body); }

std::string Seal(const std::string& body, const std::string& line_end) {
  return body + ChecksumLine(ChecksumLabel(body), line_end);
}

}  // namespace kortab::test_support
