#include "core/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.h"

using namespace quenlow;

namespace {
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// The helpers that answer a view into their argument take no temporary string.
template <class T>
concept Trimmable = requires {
  text::trim_white_space(std::declval<T>());
};
template <class T>
concept Prefixable = requires {
  text::utf8_prefix(std::declval<T>(), 1);
};
static_assert(Trimmable<std::string&> && Trimmable<const std::string&> &&
              Trimmable<std::string_view> && Trimmable<const char*>);
static_assert(!Trimmable<std::string> && !Trimmable<const std::string&&>);
static_assert(Prefixable<std::string&> && Prefixable<std::string_view>);
static_assert(!Prefixable<std::string>);

// Every scalar value of Unicode in UTF-8, one after another.
std::string every_scalar_value() {
  std::string every;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x80) {
      every += static_cast<char>(c);
    } else if (c < 0x800) {
      every += static_cast<char>(0xC0 | (c >> 6));
      every += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      every += static_cast<char>(0xE0 | (c >> 12));
      every += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      every += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      every += static_cast<char>(0xF0 | (c >> 18));
      every += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      every += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      every += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return every;
}
}  // namespace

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
      {"\xE2\x82"
       "A",
       text::Utf8Fault{0, 2}, R + "A"},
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

// The JSON text the SQL service writes itself must be what the JSON library writes for the
// same values: every code point, invalid bytes, and reals of every magnitude.
TEST(JsonText, WritesWhatTheJsonLibraryWrites) {
  auto written = [](const std::function<void(JsonText&)>& write) {
    JsonText t;
    write(t);
    Json answer = t.take();
    const auto& bytes = answer.get_binary();
    return std::string(bytes.begin(), bytes.end());
  };
  auto dumped = [](const Json& v) {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  };

  const std::string every = every_scalar_value();
  EXPECT_EQ(written([&](JsonText& t) { t.string(every); }), dumped(Json(every)));

  // Random bytes (a fixed seed): invalid UTF-8 is replaced as lossy_utf8 replaces it. Every
  // other text is mostly plain letters, with now and then a byte that needs care.
  std::mt19937 random(7);
  const std::string care = "\"\\\n\x01\x1f\x7f\xc3\xa9\xff";
  for (int i = 0; i < 4000; ++i) {
    std::string bytes(random() % 48, '\0');
    for (auto& b : bytes)
      b = i % 2           ? static_cast<char>(random() % 256)
          : random() % 12 ? static_cast<char>('a' + random() % 26)
                          : care[random() % care.size()];
    SCOPED_TRACE(testing::PrintToString(bytes));
    ASSERT_EQ(written([&](JsonText& t) { t.string(bytes); }),
              dumped(Json(text::lossy_utf8(bytes))));
  }

  std::vector<double> reals = {0.0,
                               -0.0,
                               1.0,
                               0.1,
                               52.5,
                               1e100,
                               1e21,
                               1e-7,
                               5e-324,
                               1.7976931348623157e308,
                               -123456789.125,
                               3.0e20};
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) | random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    reals.push_back(d);
  }
  reals.push_back(std::numeric_limits<double>::infinity());
  reals.push_back(std::numeric_limits<double>::quiet_NaN());
  for (double d : reals) {
    SCOPED_TRACE(d);
    ASSERT_EQ(written([&](JsonText& t) { t.real(d); }), dumped(Json(d)));
  }
  for (std::int64_t n :
       {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0},
        std::int64_t{9007199254740993}, std::numeric_limits<std::int64_t>::max()})
    EXPECT_EQ(written([&](JsonText& t) { t.integer(n); }), dumped(Json(n)));
}

// The ASCII form of a JSON text is what the JSON library writes with its ASCII switch on
// (which also escapes DEL, an ASCII character).
TEST(JsonText, AsciiFormIsTheSameValueInAsciiAlone) {
  const Json value = {{"every", every_scalar_value()},
                      {"k\u00e9y", Json::array({"caf\u00e9 \U0001F600", 1.5, nullptr})}};
  std::string library = value.dump(-1, ' ', true);
  library.replace(library.find("\\u007f"), 6, "\x7f");
  EXPECT_EQ(text::ascii_json(value.dump()), library);
  EXPECT_EQ(text::ascii_json(R"([1,"plain"])"), R"([1,"plain"])");
  // A stray byte is read as the engine reads it.
  EXPECT_EQ(text::ascii_json("\"a\xFF"
                             "b\""),
            "\"a\\ufffdb\"");
  EXPECT_EQ(text::count_beyond_ascii("a\u00e9\U0001F600"), 6u);
}

// A prewritten answer reaches the page as its text, and callers in process as its tree.
TEST(JsonText, PrewrittenAnswersTravelAsTheirText) {
  JsonText t;
  t.raw("[{\"a\":");
  t.string("x\xFF");
  t.raw("}]");
  Json answer = t.take();
  ASSERT_TRUE(is_prewritten(answer));
  EXPECT_EQ(reply_text(true, answer), "{\"ok\":[{\"a\":\"x\xEF\xBF\xBD\"}]}");
  EXPECT_EQ(materialized(answer), Json::parse("[{\"a\":\"x\xEF\xBF\xBD\"}]"));
  // Trees are written as before, invalid UTF-8 replaced; bytes that are no answer stay bytes.
  EXPECT_EQ(reply_text(false, Json("bad \xFF")), "{\"err\":\"bad \xEF\xBF\xBD\"}");
  Json bytes = Json::binary({1, 2});
  EXPECT_FALSE(is_prewritten(bytes));
  EXPECT_EQ(materialized(bytes), bytes);
}

// A text the bridge sends as the JSON value it holds must be exactly one value, or the answer
// around it would end early or stay open.
TEST(JsonText, TakesATextAsItIsOnlyWhenItIsOneJsonValue) {
  struct Case {
    std::string text;
    bool value;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {R"([1,-0.5e+3,"a\"b\\c\/\u2028\uD800",true,false,null,{},[],{"k":[{"":0}]}])", true, true},
      {" \t\n\r{\"a\" : [ 1 , 2 ] }\n", true, true},
      {"\"\u00e9\u2028\u2029\U0001F600\"", true, true},
      {"0", true, true},
      {"\"a\xFF\"", true, false},
      {"[\"\xED\xA0\x80\"]", true, false},
      {"", false, false},
      {" ", false, false},
      {"[1,]", false, false},
      {"[1 2]", false, false},
      {"{\"a\"}", false, false},
      {"{\"a\":1,}", false, false},
      {"{1:2}", false, false},
      {"[1]]", false, false},
      {"[[1]", false, false},
      {"]", false, false},
      {"1 2", false, false},
      {"\"a", false, false},
      {"\"a\\\"", false, false},
      {"\"\x01\"", false, false},
      {"\"\\x\"", false, false},
      {"\"\\u12g4\"", false, false},
      {"01", false, false},
      {"1.", false, false},
      {"-", false, false},
      {"1e", false, false},
      {"+1", false, false},
      {"tru", false, false},
      {"nul", false, false},
      {"\xC3\xA9", false, false},
      {std::string("[1]\0", 4), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto shape = text::json_shape(c.text);
    EXPECT_EQ(shape.value, c.value);
    EXPECT_EQ(shape.utf8, c.utf8);
    JsonText t;
    t.raw('[');
    EXPECT_EQ(t.json(c.text), c.value);
    t.raw(']');
    Json answer = t.take();
    EXPECT_EQ(reply_text(true, answer),
              "{\"ok\":[" + (c.value ? text::lossy_utf8(c.text) : "") + "]}");
  }
  // Nesting as deep as the text is long.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(text::json_shape(deep).value);
  EXPECT_FALSE(text::json_shape(deep.substr(1)).value);
}
