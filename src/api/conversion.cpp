// The byte-string conversion. It stands apart from the dictionary: it never
// loads it and reads nothing of the store.
#include <cstdint>
#include <cstring>

#include "kortab.h"

namespace {

constexpr uint16_t kMaxConversionLength = 32767;

// Entry v is the byte that v becomes; every byte maps to itself.
constexpr struct ConversionTable {
  unsigned char entries[256];
  constexpr ConversionTable() : entries() {
    for (int v = 0; v < 256; ++v) entries[v] = static_cast<unsigned char>(v);
  }
} kConversionTable;

constexpr bool MapsEveryByteToItself(const ConversionTable& table) {
  for (int v = 0; v < 256; ++v) {
    if (table.entries[v] != v) return false;
  }
  return true;
}

// The conversion is a copy while every entry of the table holds its own
// index; a table that changes a byte would need a walk that looks each one up.
static_assert(MapsEveryByteToItself(kConversionTable), "the conversion copies the bytes");

}  // namespace

extern "C" uint16_t KORTAB_CALL KORTAB_ISO8859EnEditable(const char* source, uint16_t length,
                                                         char* destination) {
  if (length == 0) return TAB_NOT_FOUND;
  if (source == nullptr) return TAB_ERR_PARAM;
  if (length > kMaxConversionLength) return TAB_ERR_PARAM;
  if (destination == nullptr) return TAB_ERR_PARAM;

  // memmove reads every source byte before it is overwritten, so overlapping
  // buffers convert as if they did not overlap.
  std::memmove(destination, source, length);
  destination[length] = '\0';
  return TAB_OK;
}
