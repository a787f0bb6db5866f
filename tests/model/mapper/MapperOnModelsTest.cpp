// The mapping rule on the answer models themselves: one row per situation.

#include <gtest/gtest.h>

#include <functional>

#include "model/binding/BindingModels.h"
#include "model/camera/CameraModels.h"
#include "model/device/DeviceListModels.h"
#include "model/service/WiFiModels.h"

namespace camclient::model {
namespace {

// Decodes and still returns a usable model on failure: the failed expectation is recorded, and a
// default model stands in so that the rows can dereference the result. A fatal assertion cannot be
// used here because it needs a function returning void.
template <Model M>
std::shared_ptr<M> as(const nlohmann::json& json) {
  auto model = decodeModel<M>(json);
  EXPECT_NE(model, nullptr);
  return model ? model : std::make_shared<M>();
}

// One JSON text serves several models at once. The check decodes it anew for each model, and each
// model picks out its own keys and ignores the others, so a row can mix keys of unrelated models.
struct Row {
  const char* what;
  const char* json;
  std::function<void(const nlohmann::json&)> check;
};

const Row kRows[] = {
    {"missing keys keep the initial values", R"({})",
     [](const auto& j) {
       // The initial values differ from field to field: conStatus and mic start true, onlineStatus
       // is 1 and signal is 30. A mapper that reset missing fields to zero or false would fail
       // here.
       const auto device = as<ConDeviceModel>(j);
       EXPECT_TRUE(device->conStatus);
       EXPECT_FALSE(device->deviceId);
       EXPECT_TRUE(as<WCapability>(j)->mic);
       EXPECT_FALSE(as<WCapability>(j)->pelco);
       EXPECT_EQ(as<BaseSetting>(j)->onlineStatus, 1);
       EXPECT_EQ(as<WiFiListModel>(j)->signal, 30);
       EXPECT_FALSE(as<MonitorConfig>(j)->enable);
       // This field can be absent, so a missing key reads as none, whereas the field of the same
       // name in MonitorConfig reads as false.
       EXPECT_FALSE(as<CloudStorConfig>(j)->enable.has_value());
       EXPECT_EQ(*as<CameraModel>(j), CameraModel{});
     }},
    {"null keeps the initial values",
     R"({"conStatus":null,"deviceId":null,"mic":null,"onlineStatus":null,"signal":null,"base":null})",
     [](const auto& j) {
       EXPECT_TRUE(as<ConDeviceModel>(j)->conStatus);
       EXPECT_FALSE(as<ConDeviceModel>(j)->deviceId);
       EXPECT_TRUE(as<WCapability>(j)->mic);
       EXPECT_EQ(as<BaseSetting>(j)->onlineStatus, 1);
       EXPECT_EQ(as<WiFiListModel>(j)->signal, 30);
       EXPECT_EQ(as<CameraModel>(j)->base, nullptr);
     }},
    {"a value of the wrong kind keeps the initial value",
     R"({"mic":"no","ptz":1,"onlineStatus":"2","slaves":"B1","signal":true,"conStatus":0,"base":"x"})",
     [](const auto& j) {
       // Nothing is converted between kinds. "no" does not switch mic off, 1 does not switch ptz
       // on, the text "2" does not become the number 2, and 0 does not clear conStatus.
       EXPECT_TRUE(as<WCapability>(j)->mic);
       EXPECT_FALSE(as<WCapability>(j)->ptz);
       EXPECT_EQ(as<BaseSetting>(j)->onlineStatus, 1);
       EXPECT_FALSE(as<DevGeneralModel>(j)->slaves);
       EXPECT_EQ(as<WiFiListModel>(j)->signal, 30);
       EXPECT_TRUE(as<ConDeviceModel>(j)->conStatus);
       EXPECT_EQ(as<CameraModel>(j)->base, nullptr);
     }},
    {"a key in another letter case fills nothing",
     R"({"DeviceId":"x","deviceid":"y","MIC":false,"OnlineStatus":2})",
     [](const auto& j) {
       EXPECT_FALSE(as<ConDeviceModel>(j)->deviceId);
       EXPECT_TRUE(as<WCapability>(j)->mic);
       EXPECT_EQ(as<BaseSetting>(j)->onlineStatus, 1);
     }},
    {"a nested model comes from an object only",
     R"({"oriAccount":{"username":"u"},"info":[],"capability":{"mic":false}})",
     [](const auto& j) {
       // A fatal assertion leaves just this lambda, so a missing account skips the rest of the row
       // without a null dereference, and the later rows still run.
       ASSERT_NE(as<DeviceBindStatus>(j)->oriAccount, nullptr);
       EXPECT_EQ(as<DeviceBindStatus>(j)->username(), "u");
       EXPECT_EQ(as<CameraInfoModel>(j)->info, nullptr);
       // The key mic overrides its default of true while speaker, which is not in the JSON, keeps
       // its own, so a nested model is filled by the same rule as an outer one.
       ASSERT_NE(as<CameraModel>(j)->capability, nullptr);
       EXPECT_FALSE(as<CameraModel>(j)->capability->mic);
       EXPECT_TRUE(as<CameraModel>(j)->capability->speaker);  // its own default
     }},
    {"an empty list is present, an absent one is none", R"({"conDevices":[],"slaves":[]})",
     [](const auto& j) {
       ASSERT_TRUE(as<DevicesModel>(j)->conDevices);
       EXPECT_TRUE(as<DevicesModel>(j)->conDevices->empty());
       EXPECT_FALSE(as<DevicesModel>(j)->devGenerals);
       ASSERT_TRUE(as<DevGeneralModel>(j)->slaves);
       EXPECT_TRUE(as<DevGeneralModel>(j)->slaves->empty());
     }},
    {"list elements of the wrong kind are dropped",
     R"({"conDevices":[null,{"deviceId":"A"},1],"slaves":["B1",2,"B2"]})",
     [](const auto& j) {
       ASSERT_EQ(as<DevicesModel>(j)->conDevices->size(), 1u);
       EXPECT_EQ(as<DevicesModel>(j)->conDevices->front()->deviceId, "A");
       // The number 2 is removed without leaving a gap, so "B2" moves up to follow "B1".
       EXPECT_EQ(as<DevGeneralModel>(j)->slaves, (std::vector<std::string>{"B1", "B2"}));
     }},
};

TEST(ModelMapperOnModels, Rows) {
  for (const auto& row : kRows) {
    // The rows share one test, so this text is what identifies the failing row in the output.
    SCOPED_TRACE(row.what);
    row.check(nlohmann::json::parse(row.json));
  }
}

}  // namespace
}  // namespace camclient::model
