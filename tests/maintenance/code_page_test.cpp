// The Windows-1252 code page both ways, and the UTF-8 it is written in.
#include "maintenance/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace kortab {
namespace {

TEST(Windows1252, EveryByteHasOneCharacterThatComesBackAsIt) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = Windows1252ToUnicode(static_cast<unsigned char>(byte));
    EXPECT_EQ(UnicodeToWindows1252(character), byte) << byte;
    std::string utf8;
    AppendUtf8(&utf8, character);
    std::size_t position = 0;
    char32_t decoded = 0;
    ASSERT_TRUE(DecodeUtf8(utf8, &position, &decoded));
    EXPECT_EQ(decoded, character);
    EXPECT_EQ(position, utf8.size());
  }
  EXPECT_EQ(Windows1252ToUnicode(0x80), U'\u20AC');
  EXPECT_EQ(Windows1252ToUnicode(0x92), U'\u2019');
  EXPECT_EQ(Windows1252ToUnicode(0xE9), U'\u00E9');
  // The undefined bytes stand for the C1 control of their own value.
  EXPECT_EQ(Windows1252ToUnicode(0x81), U'\u0081');
  EXPECT_TRUE(IsUndefinedWindows1252(0x9D));
  EXPECT_FALSE(IsUndefinedWindows1252(0x9C));
  // Characters the code page lacks, and C1 controls other than those five.
  EXPECT_EQ(UnicodeToWindows1252(U'\u0141'), -1);
  EXPECT_EQ(UnicodeToWindows1252(U'\u0080'), -1);
  EXPECT_EQ(UnicodeToWindows1252(U'\U0001F600'), -1);
}

TEST(Windows1252, Utf8DecoderRefusesWhatIsNotUtf8) {
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xE9t\xE9", "\xE2\x82"}) {
    std::size_t position = 0;
    char32_t character = 0;
    EXPECT_FALSE(DecodeUtf8(bad, &position, &character)) << bad;
    EXPECT_EQ(position, 0u);
  }
}

}  // namespace
}  // namespace kortab
