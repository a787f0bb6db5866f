/*
 * Checks three storage models: whether a plan is still running, what a card's status code means,
 * and how JSON numbers are decoded. The plan and card tests set the text fields directly and call
 * the accessors that interpret them, while the last test takes JSON through the mapper and back.
 * Plan validity is checked first against a fixed instant, for exact edges, and then against the
 * real clock with a wide margin.
 */
#include <gtest/gtest.h>

#include "model/camera/StorageModels.h"

namespace camclient::model {
namespace {

TEST(CloudStorPlan, ValidOnlyWithASkuAndAnEndAfterNow) {
  const Date now{1700000000.0};  // 1700000000000 ms
  struct Case {
    std::optional<std::string> sku;
    std::optional<std::string> validTsEnd;
    bool valid;
  } const cases[] = {
      {"CS-30D", "1700003600000", true},  // one hour after now
      {"CS-30D", std::nullopt, false},
      {"CS-30D", "soon", false},
      {"CS-30D", "1700000000000", false},  // the current millisecond
      {"CS-30D", "1700000000001", true},
      {"CS-30D", "1.7000036e12", true},  // any decimal floating-point text
      {"CS-30D", "-5", false},
      {"  ", "1700003600000", false},  // a blank product code
      {"\t", "1700003600000", false},
      {"", "1700003600000", false},
      {std::nullopt, "1700003600000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sku.value_or("none") + " / " + c.validTsEnd.value_or("none"));
    CloudStorPlan plan;
    plan.sku = c.sku;
    plan.validTsEnd = c.validTsEnd;
    EXPECT_EQ(plan.serviceIsVaild(now), c.valid);
  }
}

TEST(CloudStorPlan, ComparesWithTheClockByDefault) {
  CloudStorPlan plan;
  plan.sku = "CS";
  // The field holds milliseconds as text, so the shifted seconds are multiplied by 1000. A full
  // hour of margin keeps the result independent of the time that passes between this clock reading
  // and the one inside the call.
  plan.validTsEnd =
      std::to_string(static_cast<long long>((Date::now().secondsSince1970 + 3600) * 1000));
  EXPECT_TRUE(plan.serviceIsVaild());
  plan.validTsEnd =
      std::to_string(static_cast<long long>((Date::now().secondsSince1970 - 3600) * 1000));
  EXPECT_FALSE(plan.serviceIsVaild());
}

// Codes match as exact text: "05" is not read as 5, so it gives NoCard rather than Formatting.
TEST(TfCardConfig, StatusCodesWithNoCardAsDefault) {
  struct Case {
    std::optional<std::string> status;
    TFStatus expected;
  } const cases[] = {
      {std::nullopt, TFStatus::NoCard}, {"1", TFStatus::NoCard},   {"2", TFStatus::Normal},
      {"3", TFStatus::Error},           {"4", TFStatus::Deleting}, {"5", TFStatus::Formatting},
      {"6", TFStatus::NoCard},          {"0", TFStatus::NoCard},   {"", TFStatus::NoCard},
      {"05", TFStatus::NoCard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.value_or("none"));
    TfCardConfig card;
    card.status = c.status;
    EXPECT_EQ(card.tfStatus(), c.expected);
  }
  // The table itself reports an unknown code as none, so the fallback to NoCard is made by
  // tfStatus().
  EXPECT_EQ(kTFStatuses.fromRaw("6"), std::nullopt);
  EXPECT_EQ(kTFStatuses.rawValue(TFStatus::Formatting), "5");
}

TEST(CloudStorageDeleModel, NumbersKeepTheirKind) {
  const auto model = decodeModel<CloudStorageDeleModel>(
      nlohmann::json::parse(R"({"delIndex":3,"tsStart":1588321800000.5,"tsEnd":"1588321860000"})"));
  ASSERT_TRUE(model->delIndex);
  EXPECT_TRUE(model->delIndex->isInteger());
  EXPECT_EQ(*model->delIndex, JsonNumber(std::int64_t{3}));
  ASSERT_TRUE(model->tsStart);
  EXPECT_TRUE(model->tsStart->isFloatingPoint());
  EXPECT_DOUBLE_EQ(model->tsStart->toDouble(), 1588321800000.5);
  EXPECT_FALSE(model->tsEnd);  // a text is not a number

  const auto encoded = encodeModel(*model);
  // The kind survives the way back: 3 is written as an integer and 1588321800000.5 as a float.
  EXPECT_TRUE(encoded.at("delIndex").is_number_integer());
  EXPECT_TRUE(encoded.at("tsStart").is_number_float());
}

}  // namespace
}  // namespace camclient::model
