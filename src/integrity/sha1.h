// SHA-1 (FIPS 180-1) through a text interface: each 64-byte piece of the
// message is handed over as 128 hexadecimal digits, the last piece (0 to 63
// bytes) to Sha1FinishText, and the digest comes back as 40 uppercase digits.
// The caller owns every record; there is no global state.
#pragma once

#include <cstdint>

namespace kortab {

struct Sha1Context {
  uint32_t state[5];        // h0..h4
  uint32_t bit_count_low;
  uint32_t bit_count_high;
  uint32_t words[16];       // the block last loaded, big-endian words
};

struct Sha1Block {
  unsigned char data[64];
  int16_t count;            // bytes in use, 0..64
};

struct Sha1Text {
  char text[130];
  uint16_t length;
};

// Room for the digest text: 40 digits and the NUL.
constexpr int kSha1DigestTextSize = 41;

void Sha1Init(Sha1Context* context);
// One piece of exactly 64 bytes, as 128 hexadecimal digits.
void Sha1UpdateText(Sha1Context* context, Sha1Block* block, const char* text, Sha1Text* scratch);
// The last piece (0..126 digits); writes the 40-digit digest text.
void Sha1FinishText(Sha1Context* context, Sha1Block* block, const char* text,
                    char* digest_text, Sha1Text* scratch);
// Text record to block: hexadecimal for mode 'H' or 'h', bytes as they are otherwise.
void Sha1TextToBlock(Sha1Text* scratch, Sha1Block* block, char mode);
void Sha1Update(Sha1Context* context, Sha1Block* block);
void Sha1Final(Sha1Context* context);
void Sha1Transform(Sha1Context* context);

// The code forms behind Sha1TextToBlock, Sha1Update and WriteHexText, which
// give the same results: plain C++ on every target; SSE2 where the compiler
// may use it; and on x86, where the processor has the SHA extensions (and so
// SSSE3) and the system keeps the SSE registers, SSSE3's byte shuffles. The
// functions without a form take the fastest one there is, Sha1FastestForm(),
// whose answer the SHA extensions' detection keeps, so that no processor is
// asked again. The forms are exposed so that the tests can run each of them;
// a form must be available where it is given.
enum class Sha1Form { kPortable, kSse2, kSsse3 };
bool Sha1FormAvailable(Sha1Form form);
Sha1Form Sha1FastestForm();
void Sha1TextToBlockWith(Sha1Text* scratch, Sha1Block* block, char mode, Sha1Form form);
// Sha1UpdateText in the given form, for a text whose writer knows its
// length: `text` holds `length` characters and then its NUL. Its NUL is not
// looked for, which would wait for the stores that just wrote the text.
void Sha1UpdatePieceText(Sha1Context* context, Sha1Block* block, const char* text, uint16_t length,
                         Sha1Text* scratch, Sha1Form form);
void Sha1UpdateWith(Sha1Context* context, Sha1Block* block, Sha1Form form);

}  // namespace kortab
