// SHA-1 through the library's text interface against the independent
// reference over the same bytes: the message goes in as the verification
// hands it over, each 64-byte piece as 128 uppercase hexadecimal digits to
// Sha1UpdateText and the rest (0 to 63 bytes) to Sha1FinishText. Both digests
// must be the same 40 digits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "integrity/sha1.h"
#include "support/reference_sha1.h"

#include "fuzz_check.h"

using namespace kortab;

namespace {

std::string Hex(const uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Working records as the verification gets them: fresh from the heap, never
// cleared, so a digest that depended on zeroed memory would differ.
template <typename T>
T* Dirty() {
  void* area = std::malloc(sizeof(T));
  std::memset(area, 0xA5, sizeof(T));
  return static_cast<T*>(area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Sha1Context* context = Dirty<Sha1Context>();
  Sha1Block* block = Dirty<Sha1Block>();
  Sha1Text* scratch = Dirty<Sha1Text>();
  char digest_text[kSha1DigestTextSize + 8];
  std::memset(digest_text, 0xA5, sizeof digest_text);

  Sha1Init(context);
  std::size_t at = 0;
  for (; size - at >= 64; at += 64) {
    Sha1UpdateText(context, block, Hex(data + at, 64).c_str(), scratch);
  }
  Sha1FinishText(context, block, Hex(data + at, size - at).c_str(), digest_text, scratch);

  CHECK(std::memchr(digest_text, '\0', kSha1DigestTextSize) == digest_text + 40);
  CHECK(test_support::ReferenceSha1Hex(data, size) == digest_text);

  std::free(context);
  std::free(block);
  std::free(scratch);
  return 0;
}
