/*
 * Checks that TRY hands on a value, or returns the error from the enclosing function at once.
 * parse_pair chains two digit parses and counts the finished ones in the shared counter steps,
 * while checked passes a Status error on through a function that returns a string. The tests then
 * compare value, error and counter.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"

using namespace quenlow;

namespace {

Result<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return Err(std::string("not a digit: ") + c);
  return c - '0';
}

int steps = 0;

// Two digits as a number; the first fault ends it.
Result<int, std::string> parse_pair(const std::string& s) {
  // Starts each parse at zero, since the tests read the counter after every call: "4y" leaves it
  // at 1.
  steps = 0;
  int tens = TRY(parse_digit(s.at(0)));
  ++steps;
  int ones = TRY(parse_digit(s.at(1)));
  ++steps;
  return tens * 10 + ones;
}

Status<ErrorRecord> check(bool fine) {
  if (!fine) return Err(ErrorRecord{"bad", "it was not fine"});
  return ok();
}

// The error converts to the caller's error type as Err does.
Result<std::string, ErrorRecord> checked(bool fine) {
  TRY(check(fine));
  return std::string("checked");
}

}  // namespace

TEST(Result, TryGivesTheValueOrAnswersTheError) {
  auto both = parse_pair("42");
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both.value(), 42);
  EXPECT_EQ(steps, 2);

  auto first = parse_pair("x2");
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "not a digit: x");
  EXPECT_EQ(steps, 0) << "nothing after the failed step runs";

  auto second = parse_pair("4y");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "not a digit: y");
  EXPECT_EQ(steps, 1);
}

TEST(Result, TryOnAStatusAndTheErrorRecord) {
  EXPECT_EQ(checked(true).value(), "checked");
  auto failed = checked(false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(to_json(failed.error()).dump(), R"({"code":"bad","message":"it was not fine"})");
}
