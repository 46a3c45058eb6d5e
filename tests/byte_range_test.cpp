/*
 * Runs apply_byte_range on a ten-byte body with a table of Range values: one satisfiable range
 * gives 206 and its slice, one that selects no byte gives 416, and an absent, malformed or
 * multiple range gives the whole body with 200.
 */
#include "platform/byte_range.h"

#include <gtest/gtest.h>

namespace {

using quenlow::platform::apply_byte_range;

// An absent header reads as "", so the 200 rows with an empty content_range expect no
// Content-Range value.
std::string header(const quenlow::platform::RangedBody& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

TEST(ByteRange, AnswersOneRangeAndRefusesWhatLiesBeyond) {
  struct Case {
    std::optional<std::string> range;
    int status;
    std::string body;
    std::string content_range;
  };
  const std::string data = "0123456789";
  // Both ends are inclusive: 0-3 is four bytes. Ends and suffixes longer than the body are
  // clamped, so -20 of ten bytes is 0-9.
  const Case cases[] = {
      {std::nullopt, 200, data, ""},
      {"bytes=0-3", 206, "0123", "bytes 0-3/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-2", 206, "89", "bytes 8-9/10"},
      {"bytes=-20", 206, data, "bytes 0-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},  // the archive reader asks past the end
      {"bytes=9-9", 206, "9", "bytes 9-9/10"},
      {"bytes=10-12", 416, "", "bytes */10"},
      {"bytes=-0", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, data, ""},  // several ranges: the whole body
      {"bytes=5-2", 200, data, ""},
      {"items=0-3", 200, data, ""},
      {"bytes=x-3", 200, data, ""},
  };
  for (const auto& c : cases) {
    auto r = apply_byte_range(data, c.range);
    SCOPED_TRACE(c.range.value_or("(none)"));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(header(r, "Content-Range"), c.content_range);
    EXPECT_EQ(header(r, "Accept-Ranges"), "bytes");
  }
}

}  // namespace
