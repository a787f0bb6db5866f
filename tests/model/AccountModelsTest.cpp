// Purchase, system-message, start-up, binding, device-service and Wi-Fi models.

#include <gtest/gtest.h>

#include "fixtures/model/ScopedTimeZone.h"
#include "model/binding/BindingModels.h"
#include "model/message/SystemMessageModels.h"
#include "model/purchase/PurchaseModels.h"
#include "model/service/DeviceServiceModels.h"
#include "model/service/WiFiModels.h"
#include "model/startup/StartUpModels.h"

namespace camclient::model {
namespace {

using camclient::testing::ScopedTimeZone;

// Malformed JSON makes parse throw, so a broken literal fails its test instead of decoding as an
// empty model. No report is passed to decodeModel, so the tests below see a rejected value only
// through the field it leaves unset or at its default.
template <Model M>
std::shared_ptr<M> decode(const char* json) {
  return decodeModel<M>(nlohmann::json::parse(json));
}

// Nested models are held by pointer, and an absent key leaves the pointer null at whatever depth
// it is missing. The ASSERT lines must come before the dereferences, since a failed EXPECT would
// carry on into a null pointer.
TEST(TransactionModel, NestedDescriptionsMayBeAbsent) {
  EXPECT_EQ(decode<TransactionModel>(R"({"uid":"U"})")->transaction, nullptr);
  const auto model = decode<TransactionModel>(R"({"transaction":{"amount":{"value":"1"}}})");
  ASSERT_NE(model->transaction, nullptr);
  EXPECT_EQ(model->transaction->fee_amount, nullptr);
  ASSERT_NE(model->transaction->amount, nullptr);
  EXPECT_EQ(model->transaction->amount->value, "1");
}

// The offset in the text is applied first and the result is then shown in the process's zone.
// 10:30 at +0200 is 08:30 UTC. POSIX zone strings count westwards, so "<+08>-8" lies eight hours
// ahead of UTC and 08:30 becomes 16:30.
TEST(TransactionModel, StartTimeInTheLocalZone) {
  struct Case {
    const char* zone;
    std::optional<std::string> time;
    std::optional<std::string> expected;
  } const cases[] = {
      {"UTC0", "2020-05-01T08:30:00+0000", "2020-05-01 08:30:00"},
      {"<+08>-8", "2020-05-01T08:30:00+0000", "2020-05-01 16:30:00"},
      {"UTC0", "2020-05-01T10:30:00+0200", "2020-05-01 08:30:00"},
      {"UTC0", "2020-05-01 08:30:00", std::nullopt},  // no T
      {"UTC0", "2020-05-01T08:30:00", std::nullopt},  // no zone
      {"UTC0", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.value_or("none"));
    // The zone has to be in place before transactionStartTime() runs, and it lives for one pass of
    // the loop so that each row is converted under its own zone.
    ScopedTimeZone zone(c.zone);
    TransactionModel model;
    model.transactionTime = c.time;
    EXPECT_EQ(model.transactionStartTime(), c.expected);
  }
}

// The list is optional: an empty array gives a present list of no elements, a missing key gives no
// list. The presence check must stop the test, because the next line dereferences the optional.
TEST(TransactionsModel, EmptyListVersusAbsentKey) {
  const auto empty = decode<TransactionsModel>(R"({"transactions":[]})");
  ASSERT_TRUE(empty->transactions);
  EXPECT_TRUE(empty->transactions->empty());
  EXPECT_FALSE(decode<TransactionsModel>(R"({})")->transactions);
}

// The status is compared as text and not parsed as a number, so "01" and " 1" do not count
// although both would read as 1. The reset covers an answer that carries no status.
TEST(SystemMsgStatusModel, NewMessageOnlyForExactlyOne) {
  SystemMsgStatusModel model;
  for (const char* status : {"01", " 1", "2", ""}) {
    model.status = status;
    EXPECT_FALSE(model.haveNewMessage()) << status;
  }
  model.status.reset();
  EXPECT_FALSE(model.haveNewMessage());
  model.status = "1";
  EXPECT_TRUE(model.haveNewMessage());
}

// The first element is the first one that survives decoding: in [7,{"url":"x"}] the 7 is dropped,
// so the object moves to the front and gives "x". An element whose url is missing or null gives no
// address, and without an action address popAction() stays None.
TEST(SystemMsgModel, ImageAndActionAddressesComeFromTheFirstElement) {
  struct Case {
    const char* json;
    std::optional<std::string> image;
    std::optional<std::string> action;
    PopActionEnum pop;
  } const cases[] = {
      {R"({})", std::nullopt, std::nullopt, PopActionEnum::None},
      {R"({"images":[],"acts":[]})", std::nullopt, std::nullopt, PopActionEnum::None},
      {R"({"images":[{"_id":"1"}]})", std::nullopt, std::nullopt, PopActionEnum::None},
      {R"({"images":[{"url":"a"},{"url":"b"}]})", "a", std::nullopt, PopActionEnum::None},
      {R"({"acts":[{"url":null}]})", std::nullopt, std::nullopt, PopActionEnum::None},
      {R"({"acts":[{"url":"https://act"}]})", std::nullopt, "https://act", PopActionEnum::Web},
      {R"({"acts":[7,{"url":"x"}]})", std::nullopt, "x",
       PopActionEnum::Web},  // non-objects are dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto message = decode<SystemMsgModel>(c.json);
    EXPECT_EQ(message->detailImageUrl(), c.image);
    EXPECT_EQ(message->actionUrl(), c.action);
    EXPECT_EQ(message->popAction(), c.pop);
  }
}

TEST(SystemMsgModel, CreateDateFromMilliseconds) {
  // The expected texts hold only in UTC; in a zone behind it, time 0 would still fall on the last
  // day of 1969.
  ScopedTimeZone utc("UTC0");
  SystemMsgModel message;
  // The milliseconds arrive as text. 59999 is one short of a full minute, so the minute still
  // reads 00, which shows that the rest is cut off and not rounded up. Text that is no number
  // gives no date, while "0" is a valid time.
  for (const auto& [cts, expected] :
       std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
           {"0", "1970.01.01 00:00"},
           {"59999", "1970.01.01 00:00"},
           {"abc", std::nullopt},
           {std::nullopt, std::nullopt}}) {
    message.cts = cts;
    EXPECT_EQ(message.createDate(), expected) << cts.value_or("none");
  }
}

// The table is read in both directions. A code it does not hold, the empty text included, gives
// nullopt and not EMC_NONE, which has a raw code of its own.
TEST(EMCAction, RawCodes) {
  EXPECT_EQ(kEMCActions.fromRaw("9020"), EMCAction::EMC_KICK_OUT);
  EXPECT_EQ(kEMCActions.fromRaw("5010"), EMCAction::EMC_ALERT);
  EXPECT_EQ(kEMCActions.fromRaw("9021"), std::nullopt);
  EXPECT_EQ(kEMCActions.fromRaw(""), std::nullopt);
  EXPECT_EQ(kEMCActions.rawValue(EMCAction::EMC_NONE), "404");
}

// A section missing from the answer stays null even when its neighbour is present. The version
// lists are plain vectors, so here an absent key and an empty array look the same to a caller,
// unlike the optional lists of other models. The 2.5 is dropped, not rounded to 2 or 3.
TEST(StartUpModel, SectionsAndReleaseEntries) {
  EXPECT_EQ(decode<StartUpModel>(R"({"appVersion":{}})")->appConfig, nullptr);

  const auto model = decode<StartUpModel>(
      R"({"appVersion":{"apps":[{"os":"macos","osVers":[10,12]},{"os":"windows","osVers":[1,"x",2.5]}]}})");
  ASSERT_NE(model->appVersion, nullptr);
  const auto& apps = *model->appVersion->apps;
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0]->os, "macos");
  EXPECT_EQ(apps[0]->osVers, (std::vector<std::int64_t>{10, 12}));
  EXPECT_TRUE(apps[0]->mustUpgradeVersions.empty());
  EXPECT_EQ(apps[1]->os, "windows");
  EXPECT_EQ(apps[1]->osVers,
            (std::vector<std::int64_t>{1}));  // elements that are no integer are dropped

  const auto bare = decode<AppModel>(R"({"os":"linux"})");
  EXPECT_TRUE(bare->osVers.empty());
}

// bindStatus() falls back to Binding when the code is absent, unknown (3) or of the wrong kind, so
// the text "0" is not taken for Success. The account name needs oriAccount with a username inside;
// a uid alone does not stand in for it.
TEST(DeviceBindStatus, StatusAndAccountName) {
  struct Case {
    const char* json;
    BindStatus status;
    std::optional<std::string> username;
  } const cases[] = {
      {R"({})", BindStatus::Binding, std::nullopt},
      {R"({"retCode":0})", BindStatus::Success, std::nullopt},
      {R"({"retCode":7,"oriAccount":{"username":"o"}})", BindStatus::BoundByOther, "o"},
      {R"({"retCode":3,"oriAccount":{"uid":"u"}})", BindStatus::Binding, std::nullopt},
      {R"({"retCode":"0"})", BindStatus::Binding, std::nullopt},  // a text code is no code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto model = decode<DeviceBindStatus>(c.json);
    EXPECT_EQ(model->bindStatus(), c.status);
    EXPECT_EQ(model->username(), c.username);
  }
}

// The conversion itself reports an unknown code as nullopt. The fallback to Binding is added by
// DeviceBindStatus::bindStatus(), so other callers have to handle the empty result themselves.
TEST(BindStatus, ComesOnlyFromItsThreeValues) {
  EXPECT_EQ(bindStatusFromRaw(0), BindStatus::Success);
  EXPECT_EQ(bindStatusFromRaw(1), BindStatus::Binding);
  EXPECT_EQ(bindStatusFromRaw(7), BindStatus::BoundByOther);
  for (std::int64_t raw : {2, 3, 6, 8, -1}) EXPECT_EQ(bindStatusFromRaw(raw), std::nullopt) << raw;
}

// success is false when absent, whereas value is optional and keeps "absent" apart from "false".
// Comparing the optional with false passes only if a value is present, as an empty optional does
// not equal false. The expiry sent as text is the wrong kind and stays unset.
TEST(DeviceServiceModels, DefaultsOfAnswersWithoutTheirKeys) {
  EXPECT_FALSE(decode<FwVersionUpgradeModel>(R"({})")->success);
  EXPECT_TRUE(decode<FwVersionUpgradeModel>(R"({"success":true})")->success);
  EXPECT_FALSE(decode<SuccessResultModel>(R"({})")->value.has_value());
  EXPECT_EQ(decode<SuccessResultModel>(R"({"value":false})")->value, false);
  EXPECT_FALSE(decode<RscUploadTokenModel>(R"({"uploadTokenExpire":"60"})")->uploadTokenExpire);

  const auto time = decode<TimeConfigModel>(R"({"data":{"tzName":"UTC"}})");
  ASSERT_NE(time->data, nullptr);
  EXPECT_EQ(time->data->tzName, "UTC");
  EXPECT_FALSE(time->data->tzValue);
}

// The default of 30 stands in for a missing key only; a signal sent as 0 is kept as 0.
TEST(WiFiListModel, DefaultsOfSignalAndOpen) {
  const auto network = decode<WiFiListModel>(R"({"ssid":"n"})");
  EXPECT_EQ(network->signal, 30);
  EXPECT_FALSE(network->open);
  EXPECT_EQ(decode<WiFiListModel>(R"({"signal":0})")->signal, 0);
}

// connectStatus() matches the code as text, so "00" is not "0". An absent or unknown code gives
// ConfigFail, the same result as the real code "2", so callers cannot tell these cases apart
// without looking at code.
TEST(GatewaySetWiFiModel, ConnectStatusWithConfigFailAsDefault) {
  struct Case {
    std::optional<std::string> code;
    GatewayConnectStatus status;
  } const cases[] = {
      {"0", GatewayConnectStatus::Succuss},    {"1", GatewayConnectStatus::AnalysisFail},
      {"2", GatewayConnectStatus::ConfigFail}, {"3", GatewayConnectStatus::PasswordError},
      {"4", GatewayConnectStatus::TokenError}, {std::nullopt, GatewayConnectStatus::ConfigFail},
      {"5", GatewayConnectStatus::ConfigFail}, {"00", GatewayConnectStatus::ConfigFail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.value_or("none"));
    GatewaySetWiFiModel model;
    model.code = c.code;
    EXPECT_EQ(model.connectStatus(), c.status);
  }
  // The table has no fallback: an unknown text gives nullopt here, and only connectStatus() turns
  // that into ConfigFail.
  EXPECT_EQ(kGatewayConnectStatuses.fromRaw("4"), GatewayConnectStatus::TokenError);
  EXPECT_EQ(kGatewayConnectStatuses.fromRaw(""), std::nullopt);
  EXPECT_EQ(kGatewayConnectStatuses.rawValue(GatewayConnectStatus::PasswordError), "3");
}

}  // namespace
}  // namespace camclient::model
