#include "dictionary/line_reader.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dictionary/file_source.h"
#include "kortab.h"

namespace kortab {

namespace {

// What the line reader does with a character, looked up once per character.
enum CharClass : unsigned char { kOrdinaryByte, kTabByte, kLineFeedByte, kCarriageReturnByte, kNulByte };

constexpr struct CharClasses {
  CharClass of[256];
  constexpr CharClasses() : of() {
    for (int c = 0; c < 256; ++c) of[c] = kOrdinaryByte;
    of[0] = kNulByte;
    of[kTab] = kTabByte;
    of[kLineFeed] = kLineFeedByte;
    of[kCarriageReturn] = kCarriageReturnByte;
  }
} kCharClasses;

// The SSE2 scan stores each run of a 16-byte chunk with a 16-byte load from
// anywhere in the chunk, so 32 bytes must be readable from a chunk's start,
// and 32 bytes of the record from where the run goes.
constexpr unsigned kChunkSize = 16;
static_assert(kFileBlockSlack >= 2 * kChunkSize, "a block's last chunk is scanned like any other");
static_assert(kLineRecordSize > 2 * kChunkSize, "a line's first chunks are scanned");

// The tab that ends the declared label length is the fifth; inside that field
// nothing is stored.
constexpr uint16_t kDeclaredLengthField = 4;

// Where a line is while it is read: the record written so far and the tabs seen.
struct LineState {
  char* record;
  FieldStarts* fields;
  uint16_t written = 0;
  uint16_t tabs = 0;
  uint16_t field_start[kRecordFields] = {};  // field 0, the table, starts at 0
  bool nul_kept = false;                    // a NUL byte of the line is in the record
};

__attribute__((always_inline)) inline void TakeTab(LineState* line) {
  if (line->tabs != kDeclaredLengthField) {
    line->record[line->written++] = '\0';
    if (line->tabs < kDeclaredLengthField) line->field_start[line->tabs + 1] = line->written;
  }
  ++line->tabs;
}

// The line feed of a line of `characters_read` characters.
__attribute__((always_inline)) inline uint16_t EndLine(LineState* line, uint16_t characters_read, uint16_t* length,
                        DigestCount* digest) {
  line->record[line->written++] = '\0';
  CountLine(digest, line->tabs == 0 ? nullptr : line->record + line->field_start[1], characters_read);
  *length = line->written;
  if (line->fields != nullptr) {
    for (int k = 0; k < kRecordFields; ++k) line->fields->start[k] = line->field_start[k];
    line->fields->count = static_cast<uint16_t>(line->tabs < kDeclaredLengthField ? line->tabs + 1 : kRecordFields);
    line->fields->known = !line->nul_kept;
  }
  return TAB_OK;
}

// The character at `at`, a tab, line feed, carriage return or NUL: false at
// the line feed, which ends the line.
inline bool TakeSpecial(unsigned char character, LineState* line, uint16_t* kept) {
  switch (kCharClasses.of[character]) {
    case kOrdinaryByte:
      line->record[line->written] = static_cast<char>(character);
      line->written = static_cast<uint16_t>(line->written + *kept);
      return true;
    case kNulByte:
      line->record[line->written] = '\0';
      line->written = static_cast<uint16_t>(line->written + *kept);
      line->nul_kept = line->nul_kept || *kept != 0;
      return true;
    case kTabByte:
      TakeTab(line);
      *kept = line->tabs != kDeclaredLengthField;
      return true;
    case kLineFeedByte:
      return false;
    case kCarriageReturnByte:
      return true;
  }
  return true;
}

// The characters of one line, from `start` up to `stop` at most, with bytes
// readable up to `readable`: the address after its line feed, or null when
// none came before `stop`. Inside the declared label length a character is
// written and not kept, which spares a test per character. Where the
// processor has SSE2, sixteen bytes are looked at a time: the tabs, line
// ends and NULs among them are found at once, and each run of ordinary
// characters between them is stored in one go.
// Inlined into both sides, so that the line's state stays in registers from
// the line's start to its end: handed through memory, it would be stored a
// field at a time and loaded again whole, which the processor cannot forward
// from the stores and makes wait for them, at every line.
__attribute__((always_inline)) inline const unsigned char* ScanLine(const unsigned char* start, const unsigned char* stop,
                              const unsigned char* readable, LineState* line) {
  // Worked on in place: with ScanLine inlined the state is the caller's own
  // local, which the record's stores cannot touch, and a copy in and out
  // would be loaded whole right after stores of its fields one by one.
  LineState& state = *line;
  // A line that goes on from an earlier call may be inside its declared length.
  uint16_t kept = state.tabs != kDeclaredLengthField;
  const unsigned char* at = start;
  const unsigned char* after = nullptr;  // past the line feed, once found
#if defined(__SSE2__)
  const __m128i tabs = _mm_set1_epi8(static_cast<char>(kTab));
  const __m128i line_feeds = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i carriage_returns = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i nuls = _mm_setzero_si128();
  // A run is stored with a 16-byte load from anywhere in the chunk: 32 bytes
  // must be readable.
  // A chunk's 16 characters move the record's end by 16 at most, and each
  // store there writes 16 bytes: the caller's 521 bytes must reach 32 past
  // the end. A longer line ends one character at a time.
  while (after == nullptr && at < stop && readable - at >= 32 && state.written + 32 <= kLineRecordSize) {
    const auto left = static_cast<std::size_t>(stop - at);
    const unsigned limit = left < 16 ? static_cast<unsigned>(left) : 16u;
    const unsigned looked_at = (1u << limit) - 1;  // nothing from `stop` on is looked at
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const unsigned tab_bits = looked_at & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tabs)));
    const unsigned line_feed_bits =
        looked_at & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feeds)));
    const unsigned nul_bits = looked_at & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, nuls)));
    const unsigned carriage_return_bits =
        looked_at & static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriage_returns)));
    // The last bit marks the end of what is looked at, the chunk's or `stop`.
    unsigned special = tab_bits | line_feed_bits | nul_bits | carriage_return_bits | (1u << limit);
    unsigned from = 0;       // the first byte of the chunk not taken yet
    for (;;) {
      const auto next = static_cast<unsigned>(__builtin_ctz(special));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(state.record + state.written),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + from)));
      state.written = static_cast<uint16_t>(state.written + (next - from) * kept);
      if (next == limit) break;
      const unsigned bit = 1u << next;
      if ((line_feed_bits & bit) != 0) {
        after = at + next + 1;
        break;
      }
      if ((tab_bits & bit) != 0) {
        TakeTab(&state);
        kept = state.tabs != kDeclaredLengthField;
      } else if ((nul_bits & bit) != 0) {
        state.record[state.written] = '\0';
        state.written = static_cast<uint16_t>(state.written + kept);
        state.nul_kept = state.nul_kept || kept != 0;
      }  // a carriage return is dropped
      from = next + 1;
      special &= special - 1;
    }
    at += limit;
  }
#endif
  while (after == nullptr && at < stop) {
    if (!TakeSpecial(*at++, &state, &kept)) after = at;
  }
  return after;
}

#if defined(__SSE2__)
// The tabs noted of a usual line: those of its first 64 bytes. A usual line
// has its first five there, or fewer and no more after them.
constexpr unsigned kTabMaskBytes = 64;

// The bits of one chunk: tabs, line feeds, and the bytes that keep a line
// from being usual unless they are its carriage return (NULs and carriage
// returns).
struct ChunkBits {
  unsigned tabs;
  unsigned line_feeds;
  unsigned odd;
};

// The chunk at `at`, stored at `to` with its tabs made NULs, and its bits.
__attribute__((always_inline)) inline ChunkBits TakeChunk(const unsigned char* at, char* to) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i tab_bytes = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kTab)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_andnot_si128(tab_bytes, chunk));
  const __m128i odd_bytes = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                                         _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kCarriageReturn))));
  return ChunkBits{
      static_cast<unsigned>(_mm_movemask_epi8(tab_bytes)),
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kLineFeed))))),
      static_cast<unsigned>(_mm_movemask_epi8(odd_bytes))};
}

// Notes the tabs of the chunk at `offset` in `tabs`; false when they stand
// past the mask and the mask does not hold five tabs already.
inline bool NoteTabs(uint64_t* tabs, unsigned chunk_tabs, unsigned offset) {
  if (offset < kTabMaskBytes) {
    *tabs |= static_cast<uint64_t>(chunk_tabs) << offset;
    return true;
  }
  uint64_t fifth = *tabs;
  for (int k = 0; k + 1 < kRecordFields; ++k) fifth &= fifth - 1;
  return chunk_tabs == 0 || fifth != 0;
}

// Where the field after the lowest tab of `tabs` begins, 0 when there is no
// tab; the tab is taken off `tabs`.
inline unsigned NextFieldStart(uint64_t* tabs) {
  const unsigned start = *tabs != 0 ? static_cast<unsigned>(__builtin_ctzll(*tabs)) + 1 : 0;
  *tabs &= *tabs - 1;
  return start;
}

// The common line, read whole in one scan and ended as EndLine ends a line:
// it ends within `stop`, holds no NUL byte and no carriage return but one
// right before its line feed, has its first five tabs in its first 64
// bytes, and is short enough that every chunk is whole before `stop`, has
// 32 bytes readable from its start and stays 32 bytes inside the record.
// Each chunk is stored where it stands with its tabs turned into NULs, the
// tabs are noted in one mask, and the label then moves over the declared
// length: no test per character, and no branch per field. Only the line
// feed ends the scan; a wrong byte is noted and judged at the end. The field
// starts go from registers to `fields` once, each in a store of its own, so
// that every later load of one finds it in one store. Null for any other
// line, with nothing but `record` written, which ScanLine then reads from
// its start as if this had never looked at it.
__attribute__((always_inline)) inline const unsigned char* ReadWholeLine(const unsigned char* start,
                                                                         const unsigned char* stop,
                                                                         const unsigned char* readable, char* record,
                                                                         uint16_t* length, DigestCount* digest,
                                                                         FieldStarts* fields) {
  // How far whole chunks may be taken from the line's start.
  std::ptrdiff_t reach = stop - start;
  if (readable - start - std::ptrdiff_t{kChunkSize} < reach) reach = readable - start - std::ptrdiff_t{kChunkSize};
  if (std::ptrdiff_t{kLineRecordSize - kChunkSize} < reach) reach = kLineRecordSize - kChunkSize;
  uint64_t tabs = 0;   // the tabs before the line feed in the first 64 bytes
  unsigned wrong = 0;  // a NUL, or a carriage return that no line feed follows
  unsigned odd_last = 0;  // the chunk before ended with a NUL or a carriage return
  unsigned offset = 0;
  ChunkBits bits;
  for (;; offset += kChunkSize) {
    if (static_cast<std::ptrdiff_t>(offset + kChunkSize) > reach) return nullptr;
    bits = TakeChunk(start + offset, record + offset);
    if (bits.line_feeds != 0) break;
    wrong |= (bits.odd & 0x7FFFu) | odd_last;
    odd_last = bits.odd >> (kChunkSize - 1);
    if (!NoteTabs(&tabs, bits.tabs, offset)) return nullptr;
  }
  const unsigned first = bits.line_feeds & (0u - bits.line_feeds);  // the line feed's bit
  const unsigned before = first - 1;                                 // the bytes before it
  if (!NoteTabs(&tabs, bits.tabs & before, offset)) return nullptr;
  // The one NUL or carriage return allowed is the byte right before the line feed.
  const unsigned odd_before = bits.odd & before;
  wrong |= (odd_before & ~(first >> 1)) | (first != 1 ? odd_last : 0);
  if (wrong != 0) return nullptr;
  const unsigned line_feed = offset + static_cast<unsigned>(__builtin_ctz(first));
  const unsigned carriage_return = (odd_before | odd_last) != 0 ? 1 : 0;
  if (carriage_return != 0 && start[line_feed - 1] != kCarriageReturn) return nullptr;
  const unsigned line_end = line_feed - carriage_return;  // past the last field
  const unsigned code = NextFieldStart(&tabs);
  const unsigned key2 = NextFieldStart(&tabs);
  const unsigned key3 = NextFieldStart(&tabs);
  const unsigned declared = NextFieldStart(&tabs);  // where the label goes
  const unsigned label = NextFieldStart(&tabs);     // where it is in the line
  unsigned end;  // where the record's last NUL goes
  uint16_t count;
  if (label != 0) {
    // The label, from past the fifth tab to the line's end, goes where the
    // declared length began; its chunks are taken from the line, which is
    // readable 32 bytes past its last chunk's start, and end before the
    // record does.
    const unsigned label_length = line_end - label;
    for (unsigned k = 0; k < label_length; k += kChunkSize) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + label + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(record + declared + k),
                       _mm_andnot_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kTab))), chunk));
    }
    end = declared + label_length;
    count = kRecordFields;
  } else if (declared != 0) {
    end = declared;  // the declared length is not kept, and no label follows it
    count = kRecordFields;
  } else {
    end = line_end;
    count = static_cast<uint16_t>(key3 != 0 ? 4 : key2 != 0 ? 3 : code != 0 ? 2 : 1);
  }
  record[end] = '\0';
  CountLine(digest, code == 0 ? nullptr : record + code, static_cast<uint16_t>(line_feed + 1));
  *length = static_cast<uint16_t>(end + 1);
  fields->start[0] = 0;
  fields->start[1] = static_cast<uint16_t>(code);
  fields->start[2] = static_cast<uint16_t>(key2);
  fields->start[3] = static_cast<uint16_t>(key3);
  fields->start[4] = static_cast<uint16_t>(declared);
  fields->count = count;
  fields->known = true;
  return start + line_feed + 1;
}
#endif

// Both sides give the outcome of requesting the characters one by one: at
// most 521 are looked at, and then the next one, if there is any, makes the
// line too long; the end of data or a read error before the line feed drops
// the line.

// The file's side: the line's bytes are looked at where the block holds
// them, and the block is filled again from the stream as the line goes on.
// What the stream said after a block's last byte (the end, or a read error)
// is the outcome of the request for the byte after it. `usual_tried`: the
// line, from where the block stands, is known not to be a usual one.
__attribute__((noinline)) uint16_t ReadFileSideLine(CharSource* source, char* record, uint16_t* length,
                                                    DigestCount* digest, FieldStarts* fields, bool usual_tried) {
  FileBlock* const block = source->block;
  assert(block != nullptr && block->position <= block->filled && block->filled <= kFileBlockSize);
  LineState line{record, fields};
  uint16_t looked_at = 0;  // characters of this line
#if !defined(__SSE2__)
  static_cast<void>(usual_tried);  // every line is read per separator
#endif
  for (;;) {
    if (block->position == block->filled) {
      if (block->result != TAB_OK) return block->result;
      uint16_t count = kFileBlockSize;
      block->result = ReadFileBlock(source->stream, block->bytes, &count);
      AddToContentHash(&block->taken, block->bytes, count);
      block->filled = count;
      block->position = 0;
      usual_tried = false;
      if (count == 0) return block->result;
    }
    // 521 characters have come without a line feed: one more makes the line too long.
    if (looked_at == kMaxLineLength) return TAB_ERR_LINE_TOO_LONG;
    const unsigned char* const start = block->bytes + block->position;
    const uint16_t available = static_cast<uint16_t>(block->filled - block->position);
    const uint16_t room = static_cast<uint16_t>(kMaxLineLength - looked_at);
    const unsigned char* const stop = start + (available < room ? available : room);
#if defined(__SSE2__)
    if (looked_at == 0 && !usual_tried) {
      const unsigned char* const whole =
          ReadWholeLine(start, stop, block->bytes + block->filled + kFileBlockSlack, record, length, digest, fields);
      if (whole != nullptr) {
        block->position = static_cast<uint16_t>(whole - block->bytes);
        return TAB_OK;
      }
    }
#endif
    const unsigned char* after = ScanLine(start, stop, block->bytes + block->filled + kFileBlockSlack, &line);
    const unsigned char* const end = after != nullptr ? after : stop;
    looked_at = static_cast<uint16_t>(looked_at + (end - start));
    block->position = static_cast<uint16_t>(end - block->bytes);
    if (after != nullptr) return EndLine(&line, looked_at, length, digest);
  }
}

// Where a line of a text in memory that starts at `start` is looked at up to.
inline const unsigned char* TextLineStop(const unsigned char* start, const unsigned char* end) {
  return end - start > kMaxLineLength ? start + kMaxLineLength : end;
}

// The side of a text in memory, for a line that is not a usual one.
__attribute__((noinline)) uint16_t ReadTextLine(CharSource* source, char* record, uint16_t* length,
                                                DigestCount* digest, FieldStarts* fields) {
  const unsigned char* const start = source->text + source->position;
  const unsigned char* const end = source->text + source->text_length;
  const unsigned char* const stop = TextLineStop(start, end);
  LineState line{record, fields};
  const unsigned char* after = ScanLine(start, stop, end, &line);
  if (after != nullptr) {
    source->position = static_cast<std::size_t>(after - source->text);
    return EndLine(&line, static_cast<uint16_t>(after - start), length, digest);
  }
  if (stop == end) {
    source->position = source->text_length;  // an unfinished last line is dropped
    return TAB_END_OF_DATA;
  }
  source->position = static_cast<std::size_t>(stop - source->text) + 1;
  return TAB_ERR_LINE_TOO_LONG;
}

// A caller that does not ask where the fields are gets a line all the same.
__attribute__((noinline)) uint16_t ReadLineUnasked(CharSource* source, char* record, uint16_t* length,
                                                   DigestCount* digest) {
  FieldStarts unasked;
  return ReadDictionaryLine(source, record, length, digest, &unasked);
}

}  // namespace

// The usual line is read here, on either side, and the rest in functions of
// their own: what they keep on the stack then costs this path nothing.
uint16_t ReadDictionaryLine(CharSource* source, char* record, uint16_t* length,
                            DigestCount* digest, FieldStarts* fields) {
  if (fields == nullptr) return ReadLineUnasked(source, record, length, digest);
  bool usual_tried = false;
  if (source->selection == SourceSelection::kFileSource) {
#if defined(__SSE2__)
    FileBlock* const block = source->block;
    if (block->position != block->filled) {
      const unsigned char* const start = block->bytes + block->position;
      const uint16_t available = static_cast<uint16_t>(block->filled - block->position);
      const unsigned char* const stop = start + (available < kMaxLineLength ? available : kMaxLineLength);
      const unsigned char* const whole =
          ReadWholeLine(start, stop, block->bytes + block->filled + kFileBlockSlack, record, length, digest, fields);
      if (whole != nullptr) {
        block->position = static_cast<uint16_t>(whole - block->bytes);
        return TAB_OK;
      }
      usual_tried = true;
    }
#endif
    return ReadFileSideLine(source, record, length, digest, fields, usual_tried);
  }
#if defined(__SSE2__)
  const unsigned char* const start = source->text + source->position;
  const unsigned char* const end = source->text + source->text_length;
  const unsigned char* const whole = ReadWholeLine(start, TextLineStop(start, end), end, record, length, digest, fields);
  if (whole != nullptr) {
    source->position = static_cast<std::size_t>(whole - source->text);
    return TAB_OK;
  }
#endif
  return ReadTextLine(source, record, length, digest, fields);
}

}  // namespace kortab
