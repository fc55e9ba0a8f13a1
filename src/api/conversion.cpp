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

// Worked out by the compiler from the table itself: while every entry holds
// its own index, looking each byte up gives the bytes back, and the
// conversion is a copy.
constexpr bool kConversionIsCopy = MapsEveryByteToItself(kConversionTable);

}  // namespace

extern "C" uint16_t KORTAB_CALL KORTAB_ISO8859EnEditable(const char* source, uint16_t length,
                                                         char* destination) {
  if (length == 0) return TAB_NOT_FOUND;
  if (source == nullptr) return TAB_ERR_PARAM;
  if (length > kMaxConversionLength) return TAB_ERR_PARAM;
  if (destination == nullptr) return TAB_ERR_PARAM;

  if constexpr (kConversionIsCopy) {
    // memmove reads every source byte before it is overwritten, as the walk below does.
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return TAB_OK;
  }

  // Walk in the direction that reads every source byte before it can be
  // overwritten, so overlapping buffers convert as if they did not overlap.
  const auto* from = reinterpret_cast<const unsigned char*>(source);
  auto* to = reinterpret_cast<unsigned char*>(destination);
  auto to_address = reinterpret_cast<std::uintptr_t>(to);
  auto from_address = reinterpret_cast<std::uintptr_t>(from);
  if (to_address <= from_address || to_address >= from_address + length) {
    for (uint16_t i = 0; i < length; ++i) to[i] = kConversionTable.entries[from[i]];
  } else {
    for (uint16_t i = length; i-- > 0;) to[i] = kConversionTable.entries[from[i]];
  }
  to[length] = '\0';
  return TAB_OK;
}
