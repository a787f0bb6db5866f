/*
 * Decodes device list answers from JSON texts and checks what their accessors derive from the raw
 * fields. Type, ownership and invitation codes are turned into enum values, with a default for
 * absent, unknown or wrongly typed input. The list tests cover absence against emptiness, the
 * order and dropping of entries, and the sharing of decoded objects through pointers.
 */
#include <gtest/gtest.h>

#include "fixtures/model/ScopedTimeZone.h"
#include "model/device/DeviceListModels.h"

namespace camclient::model {
namespace {

// Takes the text of a JSON object: decoding gives a null pointer for other JSON values, and the
// callers dereference the result without a check. Malformed text makes the parser throw.
std::shared_ptr<ConDeviceModel> conDevice(const char* json) {
  return decodeModel<ConDeviceModel>(nlohmann::json::parse(json));
}

// Only the exact code text selects a type. "7" and "08" match no entry and fall back to Camera,
// and the number 8 leaves the text field unset, which gives the same default as an absent key.
TEST(ConDeviceModel, DeviceTypeCodesWithTheirDefault) {
  struct Case {
    const char* json;
    ConDeviceType type;
  } const cases[] = {
      {R"({})", ConDeviceType::Camera},
      {R"({"deviceType":"1"})", ConDeviceType::Camera},
      {R"({"deviceType":"2"})", ConDeviceType::Lock},
      {R"({"deviceType":"3"})", ConDeviceType::BatteryCamera},
      {R"({"deviceType":"4"})", ConDeviceType::Doorbell},
      {R"({"deviceType":"8"})", ConDeviceType::Gateway},
      {R"({"deviceType":"7"})", ConDeviceType::Camera},
      {R"({"deviceType":"08"})", ConDeviceType::Camera},
      {R"({"deviceType":""})", ConDeviceType::Camera},
      {R"({"deviceType":8})", ConDeviceType::Camera},  // a number is the wrong kind
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(conDevice(c.json)->conDeviceType(), c.type);
  }
  EXPECT_EQ(kConDeviceTypes.rawValue(ConDeviceType::Gateway), "8");
}

// The two answers come from separate fields. Sharing follows conType, where "1" alone counts as a
// shared device and "2" does not, while validity follows conStatus, which starts as true and turns
// false only on a JSON false.
TEST(ConDeviceModel, OwnershipAndShareState) {
  struct Case {
    const char* json;
    ConAcountType account;
    bool shareDevice;
    bool shareValid;
  } const cases[] = {
      {R"({})", ConAcountType::Bound, false, true},
      {R"({"conType":"0"})", ConAcountType::Bound, false, true},
      {R"({"conType":"1"})", ConAcountType::Shared, true, true},
      {R"({"conType":"2"})", ConAcountType::ChildDevice, false, true},
      {R"({"conType":"5"})", ConAcountType::Bound, false, true},
      {R"({"conType":"1","conStatus":false})", ConAcountType::Shared, true, false},
      {R"({"conStatus":null})", ConAcountType::Bound, false, true},
      {R"({"conStatus":"false"})", ConAcountType::Bound, false, true},  // text is the wrong kind
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto device = conDevice(c.json);
    EXPECT_EQ(device->conAcountType(), c.account);
    EXPECT_EQ(device->isShareDevice(), c.shareDevice);
    EXPECT_EQ(device->isShareVaild(), c.shareValid);
  }
}

TEST(InviteModel, StatusAndTimeFallBackAsTheirOperationsSay) {
  // The expected texts are UTC wall-clock times, so the zone is pinned before formatting. At +08,
  // 1588321800000 ms would read 16:30 instead of 08:30.
  camclient::testing::ScopedTimeZone utc("UTC0");
  struct Case {
    const char* json;
    InviteStatus status;
    std::optional<std::string> time;
  } const cases[] = {
      {R"({})", InviteStatus::WaitingReceive, std::nullopt},
      {R"({"status":"1","createTs":"1588321800000"})", InviteStatus::InviteSuccess,
       "2020.05.01 08:30"},
      {R"({"status":"2","createTs":"0"})", InviteStatus::InviteExpired, "1970.01.01 00:00"},
      {R"({"status":"3"})", InviteStatus::InviteDeleted, std::nullopt},
      {R"({"status":"9","createTs":"abc"})", InviteStatus::WaitingReceive, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto invite = decodeModel<InviteModel>(nlohmann::json::parse(c.json));
    EXPECT_EQ(invite->inviteStatus(), c.status);
    // Text that is no number gives none, not the epoch; "0" is a real time and formats as
    // 1970.01.01 00:00.
    EXPECT_EQ(invite->inviteTime(), c.time);
  }
}

// A caller can tell "no list was sent" from "the list is empty": an absent key leaves none, and []
// gives a present list of size zero.
TEST(DevicesModel, AnAnswerWithoutListsHasNoLists) {
  const auto none = decodeModel<DevicesModel>(nlohmann::json::object());
  EXPECT_FALSE(none->conDevices);
  EXPECT_FALSE(none->devGenerals);
  EXPECT_FALSE(none->regions);
  EXPECT_FALSE(none->invites);

  const auto empty = decodeModel<DevicesModel>(nlohmann::json::parse(R"({"conDevices":[]})"));
  ASSERT_TRUE(empty->conDevices);
  EXPECT_TRUE(empty->conDevices->empty());
  EXPECT_FALSE(empty->devGenerals);
}

TEST(DevicesModel, KeepsEntriesInAnswerOrderAndDropsNonObjects) {
  const auto model = decodeModel<DevicesModel>(nlohmann::json::parse(
      R"({"conDevices":[{"deviceId":"B"},"junk",{"deviceId":"A"},{"deviceId":"B","aliasName":"again"}]})"));
  ASSERT_TRUE(model->conDevices);
  // Four entries less the text "junk" leave three. The second "B" stays, since entries are not
  // merged by deviceId, and it moves up to index 2.
  ASSERT_EQ(model->conDevices->size(), 3u);
  EXPECT_EQ((*model->conDevices)[0]->deviceId, "B");
  EXPECT_EQ((*model->conDevices)[1]->deviceId, "A");
  EXPECT_EQ((*model->conDevices)[2]->aliasName, "again");
}

TEST(CameraSummaryModel, SharedSummaryChangesAreSeenByEveryHolder) {
  const auto answer = decodeModel<CamerasSummaryModel>(
      nlohmann::json::parse(R"({"devices":[{"deviceId":"C","gatewayUrl":"https://a"}]})"));
  // Copying the pointer shares the summary instead of duplicating it, so the change made through
  // this copy must show up in the list. Code that holds a summary relies on this to see later
  // updates.
  const std::shared_ptr<CameraSummaryModel> held = answer->devices->front();
  held->gatewayUrl = "https://b";
  EXPECT_EQ(answer->devices->front()->gatewayUrl, "https://b");
}

}  // namespace
}  // namespace camclient::model
