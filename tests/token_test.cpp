/*
 * Checks that random_hex gives two lower-case hex digits per byte and does not repeat itself, and
 * that same_secret accepts equal non-empty texts alone.
 */
#include "core/token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace quenlow;

TEST(Token, RandomHexIsFreshLowerCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string t = token::random_hex(16);
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    seen.insert(t);
  }
  // A set keeps one copy of equal strings, so a repeat among the 50 would shrink it.
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(token::random_hex(0), "");
}

TEST(Token, SameSecretComparesWholeTexts) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // A prefix is no match, and two empty texts do not count as the same secret.
  for (const auto& c : std::initializer_list<Case>{{"abc", "abc", true},
                                                   {"abc", "abd", false},
                                                   {"abc", "abcd", false},
                                                   {"abc", "", false},
                                                   {"", "", false}}) {
    EXPECT_EQ(token::same_secret(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}
