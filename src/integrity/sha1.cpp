// SHA-1 of FIPS 180-1 behind a text interface. No partial block is kept
// across calls: the caller cuts the message into 64-byte pieces and one last
// piece of 0 to 63 bytes, and the end marker goes in when that short block is
// loaded.
#include "integrity/sha1.h"

#include <cinttypes>
#include <cstdio>

namespace kortab {

namespace {

constexpr int kBlockSize = 64;
// The longest text the scratch record holds, its NUL aside.
constexpr uint16_t kMaxTextLength = sizeof(Sha1Text::text) - 1;

uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

// Copies `text` with its NUL into the scratch record. The copy stops at the
// record's end, so a text past the limit cannot run over it.
void CopyText(const char* text, Sha1Text* scratch) {
  uint16_t length = 0;
  while (length < kMaxTextLength && text[length] != '\0') {
    scratch->text[length] = text[length];
    ++length;
  }
  scratch->text[length] = '\0';
  scratch->length = length;
}

int HexValue(unsigned char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return character;  // not a digit: paired with its byte value
}

}  // namespace

void Sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301u;
  context->state[1] = 0xEFCDAB89u;
  context->state[2] = 0x98BADCFEu;
  context->state[3] = 0x10325476u;
  context->state[4] = 0xC3D2E1F0u;
  context->bit_count_low = 0;
  context->bit_count_high = 0;
}

void Sha1TextToBlock(Sha1Text* scratch, Sha1Block* block, char mode) {
  for (int i = 0; i < kBlockSize; ++i) block->data[i] = 0;

  if (((mode - 'H') & ~0x20) != 0) {
    uint16_t count = scratch->length < kBlockSize ? scratch->length : kBlockSize;
    for (uint16_t i = 0; i < count; ++i) block->data[i] = static_cast<unsigned char>(scratch->text[i]);
    block->count = static_cast<int16_t>(count);
    return;
  }

  // Line ends, spaces and bytes from 0x80 are dropped from the end. The cast
  // is explicit because plain char is unsigned on some targets.
  while (scratch->length > 0 && static_cast<int8_t>(scratch->text[scratch->length - 1]) < '0') {
    --scratch->length;
  }

  for (int i = scratch->length - 1; i >= 0; --i) {
    scratch->text[i] = static_cast<char>(HexValue(static_cast<unsigned char>(scratch->text[i])));
  }

  int produced = 0;
  int position = 0;
  while (position < scratch->length && produced < kBlockSize) {
    unsigned first = static_cast<unsigned char>(scratch->text[position]);
    if (position + 1 < scratch->length) {
      unsigned second = static_cast<unsigned char>(scratch->text[position + 1]);
      block->data[produced] = static_cast<unsigned char>((first * 16 + second) & 0xFF);
      position += 2;
    } else {
      block->data[produced] = static_cast<unsigned char>(first);  // odd length: a byte of its own
      position += 1;
    }
    ++produced;
  }
  block->count = static_cast<int16_t>(produced);
}

void Sha1Transform(Sha1Context* context) {
  // The schedule lives apart: Sha1Final needs the message words intact after a transform.
  uint32_t schedule[80];
  for (int t = 0; t < 16; ++t) schedule[t] = context->words[t];
  for (int t = 16; t < 80; ++t) {
    schedule[t] = RotateLeft(schedule[t - 3] ^ schedule[t - 8] ^ schedule[t - 14] ^ schedule[t - 16], 1);
  }

  uint32_t a = context->state[0];
  uint32_t b = context->state[1];
  uint32_t c = context->state[2];
  uint32_t d = context->state[3];
  uint32_t e = context->state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    uint32_t k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    uint32_t temp = RotateLeft(a, 5) + f + e + schedule[t] + k;
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
  context->state[4] += e;
}

void Sha1Update(Sha1Context* context, Sha1Block* block) {
  uint32_t count = block->count < 0 ? 0 : static_cast<uint32_t>(block->count);
  if (count > kBlockSize) count = kBlockSize;

  uint32_t before = context->bit_count_low;
  context->bit_count_low += 8 * count;
  if (context->bit_count_low < before) ++context->bit_count_high;

  // A short block is the message's end: its marker goes in now.
  if (count < kBlockSize) {
    block->data[count] = 0x80;
    for (uint32_t i = count + 1; i < kBlockSize; ++i) block->data[i] = 0;
  }

  for (int k = 0; k < 16; ++k) {
    const unsigned char* bytes = block->data + 4 * k;
    context->words[k] = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                        (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
  }

  if (count == kBlockSize) Sha1Transform(context);
}

void Sha1Final(Sha1Context* context) {
  uint32_t last_block_bytes = (context->bit_count_low / 8) % kBlockSize;
  // No room for the 64-bit length after the marker: close this block, then a block of zeros.
  if (last_block_bytes >= 56) {
    Sha1Transform(context);
    for (int k = 0; k < 14; ++k) context->words[k] = 0;
  }
  context->words[14] = context->bit_count_high;
  context->words[15] = context->bit_count_low;
  Sha1Transform(context);
}

void Sha1UpdateText(Sha1Context* context, Sha1Block* block, const char* text, Sha1Text* scratch) {
  CopyText(text, scratch);
  Sha1TextToBlock(scratch, block, 'H');
  Sha1Update(context, block);
}

void Sha1FinishText(Sha1Context* context, Sha1Block* block, const char* text,
                    char* digest_text, Sha1Text* scratch) {
  digest_text[0] = '\0';
  Sha1UpdateText(context, block, text, scratch);
  Sha1Final(context);
  for (int i = 0; i < 5; ++i) {
    std::snprintf(digest_text + 8 * i, 9, "%08" PRIX32, context->state[i]);
  }
}

}  // namespace kortab
