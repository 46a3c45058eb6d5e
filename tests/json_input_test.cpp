/*
 * Feeds texts to json_input::read and checks that each comes back either as a value or as a fault
 * with a message and a byte position. Each read returns a result, and ok() is asked before error()
 * or value() is used on it.
 */
#include "core/json_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenlow;

namespace {
// Depth counts the brackets alone, so an inner "{}" adds one more level.
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}
}  // namespace

TEST(JsonInput, ReadsValuesAndAnswersEveryFault) {
  struct Case {
    std::string text;
    bool ok;
    std::string message;  // a part of the fault's description
  };
  const std::vector<Case> cases = {
      {R"({"cmd":"x","args":{"n":1.5,"s":"[[[["}})", true, ""},
      {nested(json_input::kMaxDepth), true, ""},
      {"1e400", false, "number overflow"},
      {R"({"n": -1e400})", false, "number overflow"},
      {"[1,", false, "syntax error"},
      {"", false, "syntax error"},
      {R"({"a":1} x)", false, "syntax error"},
      {nested(json_input::kMaxDepth + 1), false, "recursion limit exceeded at line 1, column 129"},
      {"{\n\"a\":" + nested(200), false, "recursion limit exceeded at line 2, column 132"},
      // The library's lexer ends the text at a NUL byte, which would drop what follows.
      {std::string("1\0x", 3), false, "syntax error"},
      {std::string("\"a\0b\"", 5), false, "syntax error"},
      {std::string("{\"a\":1}\0", 8), false, "syntax error"},
      {std::string("[1]\0", 4) + nested(200), false, "syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    auto read = json_input::read(c.text);
    ASSERT_EQ(read.ok(), c.ok) << (read.ok() ? "" : read.error().message);
    if (!c.ok) {
      EXPECT_NE(read.error().message.find(c.message), std::string::npos) << read.error().message;
      // The library's own prefix must not show through in the message.
      EXPECT_EQ(read.error().message.find("[json.exception"), std::string::npos);
    }
  }
}

TEST(JsonInput, VeryDeepTextIsAFaultNotACrash) {
  auto read = json_input::read(nested(100000, "{}"));
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().message.find("recursion limit"), std::string::npos);
}

TEST(JsonInput, FaultsTellWhereReadingStopped) {
  auto read = json_input::read(R"({"a": tru})");
  ASSERT_FALSE(read.ok());
  // Positions count from 1: the text before the closing brace is nine bytes long, so the literal
  // breaks at the tenth.
  EXPECT_EQ(read.error().byte, 10u);
}

TEST(JsonInput, ANulByteStopsReadingWhereItStands) {
  auto read = json_input::read(std::string("{\"a\":1}\0{\"a\":2}trailing", 23),
                               json_input::TopKeys::unique);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().byte, 8u);
}

TEST(JsonInput, UniqueTopKeysRefusesAKeyGivenTwiceOnlyInTheOutermostObject) {
  const std::string twice = R"({"a": 1, "b": {"c": 1, "c": 2}, "a": 3})";
  ASSERT_TRUE(json_input::read(twice).ok());  // the library's rule: the last one wins
  auto refused = json_input::read(twice, json_input::TopKeys::unique);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, R"(duplicate key "a" in the outermost object)");
  auto nested = json_input::read(R"({"a": 1, "b": {"c": 1, "c": 2}, "d": [{"a": 1}]})",
                                 json_input::TopKeys::unique);
  ASSERT_TRUE(nested.ok()) << nested.error().message;
  EXPECT_EQ(nested.value()["b"]["c"], 2);
}
