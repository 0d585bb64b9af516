// Random tokens from BCryptGenRandom and the comparison of secrets.
#include <gtest/gtest.h>

#include <set>

#include "system/secret.hpp"

namespace quorvel::system {
namespace {

TEST(WindowsSecret, TokensAreFreshLowerCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto token = randomToken();
    ASSERT_TRUE(token) << token.error().message;
    // Two hex digits stand for one byte, so 32 of them carry 16 random bytes. With 128 bits each,
    // a repeat among the twenty tokens would mean a broken generator, not bad luck.
    EXPECT_EQ(token->size(), 32u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(WindowsSecret, SameSecretIsExactAndNeverEmpty) {
  const struct {
    std::string_view expected, given;
    bool same;
  } cases[] = {
      {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ABC", false},
      {"abc", "abcd", false}, {"", "", false},     {"abc", "", false},
  };
  // The empty pair is equal text yet must compare as false: a secret that was never set matches
  // nothing.
  for (const auto& c : cases) EXPECT_EQ(sameSecret(c.expected, c.given), c.same) << c.expected << " / " << c.given;
}

}  // namespace
}  // namespace quorvel::system
