// The dictionary's code page, Windows-1252, and UTF-8: each byte's character
// and back, for the editable source and for showing texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kortab {

// The five bytes that Windows-1252 leaves without a character.
bool IsUndefinedWindows1252(unsigned char byte);

// The character that a byte stands for. An undefined byte stands for the C1
// control of the same value (0x81 for U+0081), so that every byte has exactly
// one character and comes back unchanged.
char32_t Windows1252ToUnicode(unsigned char byte);

// The byte that holds `character`, or -1 when the code page has none.
int UnicodeToWindows1252(char32_t character);

// Appends `character` (at most U+10FFFF, no surrogate) in UTF-8.
void AppendUtf8(std::string* out, char32_t character);

// Decodes the character that starts at text[*position] and moves *position
// past it. False on bytes that are not UTF-8 (a stray continuation byte, a
// truncated or overlong sequence, a surrogate, a value past U+10FFFF); then
// *position is left where it was.
bool DecodeUtf8(std::string_view text, std::size_t* position, char32_t* character);

// A Windows-1252 text in UTF-8, each byte as Windows1252ToUnicode gives it.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace kortab
