// The token record: expiry stamps and the archive kept in the secret store.

#include <gtest/gtest.h>

#include <limits>

#include "cloud/OauthModel.h"

namespace camclient::cloud {
namespace {

// Checks how a token record turns lifetimes into absolute stamps and how it survives archiving.
// The clock is passed in, so each expected stamp is exact. The refresh stamp is the time plus the
// full lifetime, while the access stamp adds three quarters of it, which makes an access token
// count as expired early. Archives go out as text and come back through unarchive, which yields
// nothing for text that is no record.
TEST(OauthModel, ExpiryStamps) {
  struct Case {
    std::optional<std::int64_t> accessIn;
    std::optional<std::int64_t> refreshIn;
    std::int64_t accessTmp;   // offset from T
    std::int64_t refreshTmp;  // offset from T
  };
  // A missing lifetime counts as 0, so its stamp is the current time. Division truncates towards
  // zero: 7 gives 21 / 4 = 5, and -8 gives -6.
  const Case cases[] = {
      {400, 900, 300, 900}, {1, 10, 0, 10},  // 3 / 4 truncates to 0
      {7, 0, 5, 0},         {std::nullopt, std::nullopt, 0, 0},
      {-8, -1, -6, -1},
  };
  constexpr std::int64_t T = 1700000000;
  for (const auto& c : cases) {
    OauthModel m;
    m.accessExpiresIn = c.accessIn;
    m.refreshExpiresIn = c.refreshIn;
    m.setExpiresTime([] { return T; });
    EXPECT_EQ(m.accessExpiresTmp, T + c.accessTmp);
    EXPECT_EQ(m.refreshExpiresTmp, T + c.refreshTmp);
  }
}

TEST(OauthModel, TheClockIsReadOncePerStamp) {
  OauthModel m;
  m.accessExpiresIn = 4;
  m.refreshExpiresIn = 4;
  std::int64_t now = 100;
  m.setExpiresTime([&] { return now++; });
  // The refresh stamp is taken first, at 100, and the access stamp reads the clock again at 101.
  // Swapping the two steps would change both numbers.
  EXPECT_EQ(m.refreshExpiresTmp, 104);
  EXPECT_EQ(m.accessExpiresTmp, 101 + 3);
}

TEST(OauthModel, HugeLifetimesFromTheServerDoNotOverflow) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  OauthModel m;
  m.accessExpiresIn = kMax;  // 3 * kMax would overflow before the division
  m.refreshExpiresIn = kMax;
  m.setExpiresTime([] { return std::int64_t{0}; });
  EXPECT_EQ(m.refreshExpiresTmp, kMax);
  // The maximum is 4q + 3, so three quarters is 3q plus 9 / 4, which truncates to 2.
  EXPECT_EQ(m.accessExpiresTmp, kMax / 4 * 3 + 2);  // exact three quarters, truncated
  m.setExpiresTime([] { return kMax - 10; });
  // Adding the lifetime to a late clock would pass the largest value, so the sum stops there.
  EXPECT_EQ(m.refreshExpiresTmp, kMax);
  EXPECT_EQ(m.accessExpiresTmp, kMax);
  m.accessExpiresIn = kMin;
  m.setExpiresTime([] { return kMin + 5; });
  // The same holds downwards: a sum below the smallest value stays at the smallest.
  EXPECT_EQ(m.accessExpiresTmp, kMin);
}

TEST(OauthModel, ArchiveKeepsAllNineFieldsAndMissingOnesStayMissing) {
  OauthModel full;
  // Every field gets a different value, so two fields swapped in the archive would break the
  // equality below.
  full.accessExpiresIn = 7200;
  full.accessToken = "at";
  full.refreshExpiresIn = 86400;
  full.refreshToken = "rt";
  full.scope = "all";
  full.tokenType = "Bearer";
  full.signToken = "st";
  full.refreshExpiresTmp = 5;
  full.accessExpiresTmp = 6;
  const auto back = OauthModel::unarchive(full.archive());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);

  OauthModel partial;
  partial.accessToken = "only";
  const auto partialBack = OauthModel::unarchive(partial.archive());
  ASSERT_TRUE(partialBack);
  EXPECT_EQ(partialBack->accessToken, "only");
  EXPECT_FALSE(partialBack->signToken);
  EXPECT_FALSE(partialBack->accessExpiresTmp);
}

TEST(OauthModel, UnarchiveRefusesWhatIsNoRecord) {
  // The class name must be present and match, and the object member must itself be a JSON object.
  const char* refused[] = {
      "",
      "not json",
      "[]",
      R"({"object":{"accessToken":"a"}})",
      R"({"class":"ChallengeModel","object":{"accessToken":"a"}})",
      R"({"class":"OauthModel"})",
      R"({"class":"OauthModel","object":"a"})",
  };
  for (const char* bytes : refused) EXPECT_FALSE(OauthModel::unarchive(bytes)) << bytes;

  // Values of the wrong kind leave their field empty.
  const auto mixed = OauthModel::unarchive(
      R"({"class":"OauthModel","object":{"accessToken":5,"accessExpiresIn":"9","refreshExpiresIn":1.5,"scope":"s"}})");
  // One bad value does not sink the record, and nothing is converted: the text 9 is not read as a
  // number and 1.5 is not cut to 1.
  ASSERT_TRUE(mixed);
  EXPECT_FALSE(mixed->accessToken);
  EXPECT_FALSE(mixed->accessExpiresIn);
  EXPECT_FALSE(mixed->refreshExpiresIn);
  EXPECT_EQ(mixed->scope, "s");
}

}  // namespace
}  // namespace camclient::cloud
