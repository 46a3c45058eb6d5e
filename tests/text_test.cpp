#include "core/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quenlow;

namespace {
const std::string R = "\xEF\xBF\xBD";  // U+FFFD
}

TEST(Utf8, FaultsAndLossyReadingFollowTheMaximalSubpart) {
  struct Case {
    std::string bytes;
    std::optional<text::Utf8Fault> fault;
    std::string lossy;
  };
  const std::vector<Case> cases = {
      {"plain", std::nullopt, "plain"},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", std::nullopt, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"", std::nullopt, ""},
      // An overlong lead byte and a stray continuation: one replacement each.
      {"\xC0\xAF", text::Utf8Fault{0, 1}, R + R},
      // A three-byte sequence broken by an ASCII byte: the two bytes are one fault.
      {"\xE2\x82" "A", text::Utf8Fault{0, 2}, R + "A"},
      // Cut off by the end of the text.
      {"a\xE2\x82", text::Utf8Fault{1, 0}, "a" + R},
      // A surrogate and a value past U+10FFFF are not UTF-8.
      {"\xED\xA0\x80", text::Utf8Fault{0, 1}, R + R + R},
      {"\xF4\x90\x80\x80", text::Utf8Fault{0, 1}, R + R + R + R},
      {"ok\xFF", text::Utf8Fault{2, 1}, "ok" + R},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    auto fault = text::utf8_fault(c.bytes);
    ASSERT_EQ(fault.has_value(), c.fault.has_value());
    if (fault) {
      EXPECT_EQ(fault->index, c.fault->index);
      EXPECT_EQ(fault->length, c.fault->length);
    }
    EXPECT_EQ(text::is_utf8(c.bytes), !c.fault.has_value());
    EXPECT_EQ(text::lossy_utf8(c.bytes), c.lossy);
    EXPECT_TRUE(text::is_utf8(text::lossy_utf8(c.bytes)));
  }
}

TEST(Utf8, WhiteSpaceIsUnicodes) {
  // Ideographic space, no-break space and a line separator count; a zero-width space does not.
  EXPECT_EQ(text::trim_white_space("\xE3\x80\x80 x y\xC2\xA0\xE2\x80\xA8"), "x y");
  EXPECT_EQ(text::trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  EXPECT_EQ(text::trim_white_space(" \t\n"), "");
  EXPECT_TRUE(text::is_blank(""));
  EXPECT_TRUE(text::is_blank(" \xE3\x80\x80\r\n"));
  EXPECT_FALSE(text::is_blank(" . "));
  EXPECT_FALSE(text::is_blank(" \xFF "));
}

TEST(Utf8, PrefixCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string want;
  };
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"", 1, ""},
      {"\xCE\xB1\xCE\xB2\xCE\xB3", 2, "\xCE\xB1\xCE\xB2"},  // αβγ: two characters are four bytes
      {"a\xF0\x9F\x98\x80"
       "b",
       2, "a\xF0\x9F\x98\x80"},  // a four-byte character is kept whole
      {"\xE2\x82\xAC", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::utf8_prefix(c.text, c.count), c.want) << c.text << " " << c.count;
}
