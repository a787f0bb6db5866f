/*
 * Checks the record kept for one device: a fresh one answers empty, the type and alias are read
 * through from its list entry, and its state is worked out from which models are present. Entries
 * are decoded from JSON text where field values matter and default-built where only their presence
 * does. The state starts as unknown and is read back after applyReadinessRule has run.
 */
#include <gtest/gtest.h>

#include "model/registry/CameraInfomation.h"

namespace camclient::model {
namespace {

template <class M>
std::shared_ptr<M> decode(const char* json) {
  return decodeModel<M>(nlohmann::json::parse(json));
}

TEST(CameraInfomation, NewRecordIsEmpty) {
  const CameraInfomation record;
  EXPECT_FALSE(record.summary());
  EXPECT_FALSE(record.camera());
  EXPECT_FALSE(record.conDevice());
  EXPECT_FALSE(record.devGeneral());
  EXPECT_FALSE(record.userInvite());
  EXPECT_EQ(record.state(), DeviceStateUnknown);
  EXPECT_FALSE(record.setPushSetting());
  EXPECT_FALSE(record.refreshSnapshot());
  // With no list entry the type falls back to Camera, the same answer as for an unrecognised code.
  EXPECT_EQ(record.conDeviceType(), ConDeviceType::Camera);
  EXPECT_EQ(record.devAliasName(), std::nullopt);
}

TEST(CameraInfomation, TypeAndNameComeFromTheListEntry) {
  struct Case {
    const char* entry;
    ConDeviceType type;
    // An absent alias reads as nullopt but an empty one as an empty string, so the two stay
    // distinguishable.
    std::optional<std::string> name;
  } const cases[] = {
      {R"({"deviceType":"8","aliasName":"Hall hub"})", ConDeviceType::Gateway, "Hall hub"},
      {R"({"deviceType":"3"})", ConDeviceType::BatteryCamera, std::nullopt},
      {R"({"deviceType":"9","aliasName":""})", ConDeviceType::Camera, ""},
      {R"({})", ConDeviceType::Camera, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    CameraInfomation record;
    record.setConDevice(decode<ConDeviceModel>(c.entry));
    EXPECT_EQ(record.conDeviceType(), c.type);
    EXPECT_EQ(record.devAliasName(), c.name);
  }
}

TEST(CameraInfomation, DeviceStateFromInteger) {
  EXPECT_EQ(deviceStateFromRaw(0), DeviceStateUnknown);
  EXPECT_EQ(deviceStateFromRaw(1), DeviceStateReady);
  EXPECT_EQ(deviceStateFromRaw(2), DeviceStateIncomplete);
  // Out-of-range integers give nullopt, not DeviceStateUnknown, which is the answer for a real 0.
  EXPECT_EQ(deviceStateFromRaw(3), std::nullopt);
  EXPECT_EQ(deviceStateFromRaw(-1), std::nullopt);
}

TEST(CameraInfomation, ReadinessNeedsSummaryCameraAndListEntry) {
  struct Case {
    bool summary, camera, entry;
    DeviceState expected;
  } const cases[] = {
      {true, true, true, DeviceStateReady},         {false, true, true, DeviceStateIncomplete},
      {true, false, true, DeviceStateIncomplete},   {true, true, false, DeviceStateIncomplete},
      {false, false, false, DeviceStateIncomplete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.summary << c.camera << c.entry);
    CameraInfomation record;
    // The models are default-built with no field set, so readiness rests on presence alone.
    if (c.summary) record.setSummary(std::make_shared<CameraSummaryModel>());
    if (c.camera) record.setCamera(std::make_shared<CameraModel>());
    if (c.entry) record.setConDevice(std::make_shared<ConDeviceModel>());
    EXPECT_EQ(record.applyReadinessRule(), c.expected);
    EXPECT_EQ(record.state(), c.expected);
  }
}

}  // namespace
}  // namespace camclient::model
