/*
 * Converts between Windows-1252 bytes, code points and UTF-8. One table of 32 entries serves both
 * directions: it is indexed by byte on the way to Unicode and searched on the way back, so its
 * entries must stay distinct. The UTF-8 encoder and decoder know nothing of the code page;
 * Windows1252ToUtf8 chains the table to the encoder.
 */
#include "maintenance/code_page.h"

namespace kortab {

namespace {

// Bytes 0x80 to 0x9F; the rest of the upper half is ISO 8859-1. The undefined
// bytes keep their own value.
constexpr char32_t kHighBytes[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Must stay in step with the entries of kHighBytes that equal their own byte.
bool IsUndefinedWindows1252(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

char32_t Windows1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighBytes[byte - 0x80];
  return byte;
}

int UnicodeToWindows1252(char32_t character) {
  // U+0080 to U+009F are left to the table: U+0081 is found there, but U+0080 gives -1, since byte
  // 0x80 holds U+20AC.
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<int>(character);
  for (int k = 0; k < 32; ++k) {
    if (kHighBytes[k] == character) return 0x80 + k;
  }
  return -1;
}

void AppendUtf8(std::string* out, char32_t character) {
  if (character < 0x80) {
    out->push_back(static_cast<char>(character));
  } else if (character < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (character >> 6)));
    out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else if (character < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (character >> 12)));
    out->push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (character >> 18)));
    out->push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  }
}

bool DecodeUtf8(std::string_view text, std::size_t* position, char32_t* character) {
  const std::size_t start = *position;
  // Read before any length test, so *position must be below text.size().
  const unsigned char lead = static_cast<unsigned char>(text[start]);
  if (lead < 0x80) {
    *character = lead;
    *position = start + 1;
    return true;
  }
  std::size_t length;
  char32_t value;
  char32_t smallest;  // below this the sequence is overlong
  // Leads 0xC0 and 0xC1 could only begin overlong sequences.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return false;
  }
  if (text.size() - start < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[start + k]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  // E0 80 80 gives 0, below 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives
  // 0x110000.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *character = value;
  *position = start + length;
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  // A lower bound: one byte becomes one to three in UTF-8.
  out.reserve(bytes.size());
  for (char byte : bytes) AppendUtf8(&out, Windows1252ToUnicode(static_cast<unsigned char>(byte)));
  return out;
}

}  // namespace kortab
