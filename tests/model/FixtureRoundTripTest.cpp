// Every answer model against a JSON fixture that carries each of its keys as
// the cloud spells them: decoding and encoding again must give the same
// JSON, so a misspelt member or a field missing from a table shows up here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "model/binding/BindingModels.h"
#include "model/camera/CameraModels.h"
#include "model/device/DeviceListModels.h"
#include "model/message/SystemMessageModels.h"
#include "model/purchase/PurchaseModels.h"
#include "model/service/DeviceServiceModels.h"
#include "model/service/WiFiModels.h"
#include "model/startup/StartUpModels.h"

namespace camclient::model {
namespace {

// CAMCLIENT_FIXTURES_DIR has to be defined by the build as a string. Both the loading of single
// fixtures and the directory scan at the end start from this path.
const std::filesystem::path kFixtureDir =
    std::filesystem::path(CAMCLIENT_FIXTURES_DIR) / "model" / "json";

// The result names no model type, so functions for different models share one signature and fit
// into one table.
struct RoundTrip {
  nlohmann::json encoded;
  // Filled by the first decoding only; it counts fields whose value had the wrong kind and list
  // elements that were dropped.
  DecodeReport report;
  std::vector<std::string_view> keys;
  // True if the fixture left the model as a default-constructed one, in which case the round trip
  // would prove little.
  bool equalsDefault;
  bool equalsSecondDecode;
};

// Decodes the fixture, encodes the model and decodes that output once more. The JSON comparison is
// left to the test; the two flags must be worked out here, where the type M is still known.
template <Model M>
RoundTrip roundTrip(const nlohmann::json& fixture) {
  RoundTrip out;
  const auto model = decodeModel<M>(fixture, &out.report);
  out.encoded = encodeModel(*model);
  out.keys = modelFieldKeys<M>();
  out.equalsDefault = *model == M{};
  out.equalsSecondDecode = *model == *decodeModel<M>(out.encoded);
  return out;
}

using RoundTripFn = std::function<RoundTrip(const nlohmann::json&)>;

// One token gives both the text key and the template argument: MODEL_ENTRY(Stream) becomes the
// name "Stream" with roundTrip<Stream>, which is then tested against Stream.json. Write the bare
// class name, since the key also ends up in the test's name, where "::" is not allowed.
#define MODEL_ENTRY(M) \
  { #M, roundTrip < M> }
// A new model needs a row here and a fixture file of the same name; a row without its file and a
// file without its row each fail a test below. A name listed twice would be ignored by the map
// without an error.
const std::map<std::string, RoundTripFn> kModels = {
    MODEL_ENTRY(ConDeviceModel),
    MODEL_ENTRY(DevGeneralModel),
    MODEL_ENTRY(InviteModel),
    MODEL_ENTRY(UserInviteModel),
    MODEL_ENTRY(ShareUserInviteModel),
    MODEL_ENTRY(RegionModel),
    MODEL_ENTRY(DevicesModel),
    MODEL_ENTRY(CameraSummaryModel),
    MODEL_ENTRY(CamerasSummaryModel),
    MODEL_ENTRY(ServerUrlsModel),
    MODEL_ENTRY(AppModel),
    MODEL_ENTRY(AppVersionModel),
    MODEL_ENTRY(StartUpModel),
    MODEL_ENTRY(BaseSetting),
    MODEL_ENTRY(NewFwversionModel),
    MODEL_ENTRY(WCapability),
    MODEL_ENTRY(CapabilityModel),
    MODEL_ENTRY(Stream),
    MODEL_ENTRY(LiveSecToken),
    MODEL_ENTRY(StreamConfig),
    MODEL_ENTRY(LivePolicy),
    MODEL_ENTRY(NetworkConfig),
    MODEL_ENTRY(ViewAngle),
    MODEL_ENTRY(ViewAnglesConfig),
    MODEL_ENTRY(Policy),
    MODEL_ENTRY(MonitorConfig),
    MODEL_ENTRY(CloudStorConfig),
    MODEL_ENTRY(AudioConfig),
    MODEL_ENTRY(PictureConfig),
    MODEL_ENTRY(TimeConfig),
    MODEL_ENTRY(CloudStorPlan),
    MODEL_ENTRY(TfCardConfig),
    MODEL_ENTRY(CloudStorageModel),
    MODEL_ENTRY(CloudStorageGroupModel),
    MODEL_ENTRY(GroupCalendarModel),
    MODEL_ENTRY(CloudStorageDeleModel),
    MODEL_ENTRY(CloudStorageDeleRealDayModel),
    MODEL_ENTRY(CameraModel),
    MODEL_ENTRY(CameraInfoModel),
    MODEL_ENTRY(CamerasModel),
    MODEL_ENTRY(ProductModel),
    MODEL_ENTRY(BuyerModel),
    MODEL_ENTRY(CloudDeviceModel),
    MODEL_ENTRY(PaypalModel),
    MODEL_ENTRY(PayModel),
    MODEL_ENTRY(AmountDesModel),
    MODEL_ENTRY(TransactionDesModel),
    MODEL_ENTRY(TransactionModel),
    MODEL_ENTRY(TransactionsModel),
    MODEL_ENTRY(SystemMsgStatusModel),
    MODEL_ENTRY(SystemImageModel),
    MODEL_ENTRY(SystemMsgModel),
    MODEL_ENTRY(SystemMsgListModel),
    MODEL_ENTRY(DeviceTokenModel),
    MODEL_ENTRY(OriAccount),
    MODEL_ENTRY(DeviceBindStatus),
    MODEL_ENTRY(ShareCameraModel),
    MODEL_ENTRY(BindInviteCameraModel),
    MODEL_ENTRY(FwVersionUpgradeModel),
    MODEL_ENTRY(RscUploadTokenModel),
    MODEL_ENTRY(SnapshotUrlReauthModel),
    MODEL_ENTRY(TimeZoneDataModel),
    MODEL_ENTRY(TimeConfigModel),
    MODEL_ENTRY(SuccessResultModel),
    MODEL_ENTRY(WiFiListModel),
    MODEL_ENTRY(WiFiResultModel),
    MODEL_ENTRY(WiFiResponseModel),
    MODEL_ENTRY(GatewaySetWiFiModel),
};
#undef MODEL_ENTRY

// A missing file gives a null value. Text that does not parse gives a discarded value, because the
// last argument turns exceptions off. Neither is an object, so the caller's single is_object()
// check covers both.
nlohmann::json loadFixture(const std::string& name) {
  std::ifstream in(kFixtureDir / (name + ".json"));
  if (!in) return nullptr;
  return nlohmann::json::parse(in, nullptr, false);
}

class ModelFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(ModelFixture, DecodesEveryKeyAndEncodesTheSameJson) {
  const auto fixture = loadFixture(GetParam());
  // This must end the test, as the decoding below is meant for an object.
  ASSERT_TRUE(fixture.is_object()) << "no readable fixture for " << GetParam();
  const auto result = kModels.at(GetParam())(fixture);

  // Sets are compared, so the order of keys does not matter and a failure shows which names
  // differ. Only top-level keys are looked at; the keys inside nested objects are left to the JSON
  // comparison below and to the nested models' own rows.
  std::set<std::string> fixtureKeys;
  for (const auto& [key, value] : fixture.items()) fixtureKeys.insert(key);
  const std::set<std::string> tableKeys(result.keys.begin(), result.keys.end());
  EXPECT_EQ(fixtureKeys, tableKeys) << "the fixture and the field table name different keys";

  EXPECT_EQ(result.report.wrongKindFields, 0u);
  EXPECT_EQ(result.report.droppedElements, 0u);
  EXPECT_EQ(result.encoded, fixture);
  // Matching JSON says little if the model never left its defaults, so a fixture has to carry at
  // least one value that differs from them.
  EXPECT_FALSE(result.equalsDefault);
  EXPECT_TRUE(result.equalsSecondDecode);
}

std::vector<std::string> modelNames() {
  std::vector<std::string> names;
  for (const auto& [name, fn] : kModels) names.push_back(name);
  return names;
}

// The model's name becomes the suffix of the test's name, so a failure names the model directly.
// Test names must be unique, which the map's keys are.
INSTANTIATE_TEST_SUITE_P(AllModels, ModelFixture, ::testing::ValuesIn(modelNames()),
                         [](const auto& info) { return info.param; });

// The reverse check: a file left behind after a model is renamed or removed would otherwise go
// unread. The stem drops the extension, so Stream.json is looked up as "Stream". Every entry of
// the folder is checked, so nothing else may be kept there.
TEST(ModelFixtures, EveryFixtureFileBelongsToAModel) {
  for (const auto& entry : std::filesystem::directory_iterator(kFixtureDir)) {
    const auto name = entry.path().stem().string();
    EXPECT_TRUE(kModels.contains(name)) << entry.path() << " has no model in the table";
  }
}

}  // namespace
}  // namespace camclient::model
