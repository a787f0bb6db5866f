// The camera data facade's queries over a registry filled by hand: every
// query's path, its value when a step is missing, and the lookups an unknown
// id leaves behind.

#include <gtest/gtest.h>

#include "cloud/NetAPI.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "model/app/AppVariable.h"
#include "model/registry/CamerasManager.h"

namespace camclient::cloud {
namespace {

using model::CamerasManager;
using nlohmann::json;

// The registry and the current camera id are process-wide, so the constructor resets both and no
// test sees what another one left behind.
class FacadeQueriesTest : public ::testing::Test {
 protected:
  FacadeQueriesTest() {
    registry().clearAccountCameras();
    model::AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
  }
  ~FacadeQueriesTest() override { registry().clearAccountCameras(); }

  static CamerasManager& registry() { return CamerasManager::sharedInstance(); }
  static PlayViewDataManager& facade() { return PlayViewDataManager::sharedInstance(); }

  // The registry is handed a plain pointer; the decoded model stays owned here and is released
  // when the function returns.
  static void setList(const char* list) {
    const auto model = model::decodeModel<model::DevicesModel>(json::parse(list));
    registry().replaceDeviceList(model.get());
  }
  // Looking up an id creates its record when there is none, so a configuration can be set for a
  // camera that no device list has named.
  static void setCamera(const std::string& id, const std::string& camera) {
    registry().cameraInfomation(id)->setCamera(
        model::decodeModel<model::CameraModel>(json::parse(camera)));
  }
  static void setSummary(const std::string& id, const char* summary) {
    registry().cameraInfomation(id)->setSummary(
        model::decodeModel<model::CameraSummaryModel>(json::parse(summary)));
  }
};

// The absent values differ by query: some are fixed defaults such as type "1", online state 1 and
// time zone "480", others are 0, false or an empty list, and the rest are an empty optional.
// Callers can tell "unknown" from a real value only in the last group.
TEST_F(FacadeQueriesTest, UnknownCameraGivesTheAbsentValuesAndLeavesAnEmptyRecord) {
  const std::string id = "never-seen";
  EXPECT_EQ(facade().cameraType(id), "1");
  EXPECT_EQ(facade().cameraIsOnline(id), 1);
  EXPECT_EQ(facade().CameraIsOnline(id), 1);
  EXPECT_EQ(facade().getCameraTzvalue(id), "480");
  EXPECT_EQ(facade().cameraStatusIsOK(id), 0);
  EXPECT_TRUE(facade().cameraStatusIsNotReady(id));
  EXPECT_EQ(facade().getCameraName(id), std::nullopt);
  EXPECT_EQ(facade().getCameraAccessKey(id), std::nullopt);
  EXPECT_EQ(facade().getP2PServerUrl(id), std::nullopt);
  EXPECT_EQ(facade().getCameraReslutionArray(id), std::nullopt);
  EXPECT_EQ(facade().getDefaultCameraReslutionNum(id), std::nullopt);
  EXPECT_EQ(facade().getQuadScreenDefaultCameraReslutionNum(id), std::nullopt);
  EXPECT_EQ(facade().cameraIsSupportPtz(id), std::nullopt);
  EXPECT_EQ(facade().cameraIsSupportUPNP(id), std::nullopt);
  EXPECT_EQ(facade().getCameraLocalNetwork(id), std::nullopt);
  EXPECT_EQ(facade().getCameraLocalDirectProbeUrl(id), std::nullopt);
  EXPECT_EQ(facade().getCameraWanIP(id), std::nullopt);
  EXPECT_EQ(facade().cameraIsSupportDuplexVoice(id), 0);
  EXPECT_EQ(facade().cameraIsSupportSpeaker(id), 0);
  EXPECT_FALSE(facade().cameraIsSupportMic(id));
  EXPECT_FALSE(facade().cameraIsSupportPrivLiveStream(id));
  EXPECT_FALSE(facade().cameraIsSupportWhiteLightCtrl(id));
  EXPECT_TRUE(facade().GateWaySubDevices(id).empty());
  EXPECT_EQ(facade().getGatewayIdOfSubDevice(id), "");
  // The queries above were plain reads, yet the id is now in the map. The record has no device
  // entry, because no device list has named the camera.
  const auto map = registry().cameraInfomationDic();
  ASSERT_TRUE(map.contains(id));
  EXPECT_FALSE(map.at(id)->conDevice());
}

TEST_F(FacadeQueriesTest, CameraQueriesFollowTheRecord) {
  setList(R"({"conDevices": [{"deviceId": "cam", "deviceType": "1", "aliasName": "Porch"}]})");
  setSummary("cam", R"({"deviceId": "cam", "stunServers": "p2p-1,p2p-2"})");
  setCamera("cam", R"({
    "base": {"onlineStatus": 8, "accessKey": "ak", "remoteAddr": "198.51.100.10"},
    "capability": {"ptz": "1", "duplexVoice": "1", "privLiveStream": "1", "whiteLightCtl": "0",
                   "qualities": "1:HD,2:SD,3:Smooth", "mic": false},
    "livePolicy": {"upnp": "0"},
    "networkConfig": {"localIp": "192.0.2.10", "localDirectProbeUrl": "https://192.0.2.10/p"},
    "timeConfig": {"tzValue": "60"}})");
  // Runs after the list entry, summary and configuration are in place, since readiness is judged
  // by what the record holds. The two status queries below depend on it.
  registry().applyReadinessRule({"cam"});

  EXPECT_EQ(facade().getCameraName("cam"), "Porch");
  EXPECT_EQ(facade().cameraIsOnline("cam"), 8);
  EXPECT_EQ(facade().cameraStatusIsOK("cam"), 1);
  EXPECT_FALSE(facade().cameraStatusIsNotReady("cam"));
  EXPECT_EQ(facade().getCameraAccessKey("cam"), "ak");
  EXPECT_EQ(facade().getP2PServerUrl("cam"), "p2p-1,p2p-2");
  EXPECT_EQ(facade().cameraIsSupportPtz("cam"), "1");
  EXPECT_EQ(facade().cameraIsSupportDuplexVoice("cam"), 1);
  EXPECT_TRUE(facade().cameraIsSupportPrivLiveStream("cam"));
  // The record stores this switch as the text "0", which the query turns into false. The UPnP
  // query further down passes its "0" on as text, so there "off" stays distinct from "not known".
  EXPECT_FALSE(facade().cameraIsSupportWhiteLightCtrl("cam"));
  EXPECT_FALSE(facade().cameraIsSupportMic("cam"));
  EXPECT_EQ(facade().cameraIsSupportSpeaker("cam"),
            1);  // a capability without the key has a speaker
  EXPECT_EQ(facade().cameraIsSupportUPNP("cam"), "0");
  EXPECT_EQ(facade().getCameraLocalNetwork("cam"), "192.0.2.10");
  EXPECT_EQ(facade().getCameraLocalDirectProbeUrl("cam"), "https://192.0.2.10/p");
  EXPECT_EQ(facade().getCameraWanIP("cam"), "198.51.100.10");
  EXPECT_EQ(facade().getCameraTzvalue("cam"), "60");
  // The text is split at the commas and then at the colon, and the pair is turned round: "1:HD"
  // becomes the name "HD" with the number "1". The order of the list is kept.
  const auto qualities = facade().getCameraReslutionArray("cam");
  ASSERT_TRUE(qualities);
  EXPECT_EQ(*qualities,
            (std::vector<model::QualityModel>{{"HD", "1"}, {"SD", "2"}, {"Smooth", "3"}}));
}

// With two or three qualities the normal view here gets "2" and the quad view "1". A single entry
// "5:Only" serves both as "5", so the numbers come from the list and are not constants.
TEST_F(FacadeQueriesTest, DefaultResolutions) {
  struct Case {
    // An empty optional and an empty string are different inputs: the first omits the whole
    // capability section, the second keeps it with no qualities. Both must end without a default.
    std::optional<const char*> qualities;  // none: no capability section
    std::optional<std::string> normal, quad;
  } const cases[] = {
      {"1:HD,2:SD,3:Smooth", "2", "1"},
      {"1:HD,2:SD", "2", "1"},
      {"5:Only", "5", "5"},
      {"", std::nullopt, std::nullopt},
      {"garbage", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qualities.value_or("(no capability)"));
    // Builds the JSON from text pieces: "5:Only" gives {"capability": {"qualities": "5:Only"}},
    // and an absent value gives an empty object.
    setCamera("cam", c.qualities ? R"({"capability": {"qualities": ")" + std::string(*c.qualities) +
                                       R"("}})"
                                 : "{}");
    EXPECT_EQ(facade().getDefaultCameraReslutionNum("cam"), c.normal);
    EXPECT_EQ(facade().getQuadScreenDefaultCameraReslutionNum("cam"), c.quad);
  }
}

TEST_F(FacadeQueriesTest, TypesAndOnlineStates) {
  setList(
      R"({"conDevices": [{"deviceId": "lock", "deviceType": "2"}, {"deviceId": "battery", "deviceType": "3"},
                              {"deviceId": "bell", "deviceType": "4"}, {"deviceId": "hub", "deviceType": "8"},
                              {"deviceId": "odd", "deviceType": "7"}]})");
  EXPECT_EQ(facade().cameraType("lock"), "2");
  EXPECT_EQ(facade().cameraType("battery"), "3");
  EXPECT_EQ(facade().cameraType("bell"), "4");
  EXPECT_EQ(facade().cameraType("hub"), "8");
  // Type "7" is none of the types the query passes on, so it is reported as "1", the same value an
  // unknown camera gets.
  EXPECT_EQ(facade().cameraType("odd"), "1");
  // The value 5 stands apart from the doubling series 1, 2, 4, 8 and shows that the number is not
  // mapped or limited on its way through.
  for (const std::int64_t status : {1, 2, 4, 8, 5}) {
    setCamera("hub", R"({"base": {"onlineStatus": )" + std::to_string(status) + "}}");
    EXPECT_EQ(facade().CameraIsOnline("hub"), status);  // unchanged, the callers test it
  }
  // The status set last was 5. Getting 1 now shows that setting a configuration replaces the
  // previous one as a whole instead of merging into it.
  setCamera("hub", R"({"capability": {"ptz": "1"}})");  // no base section
  EXPECT_EQ(facade().cameraIsOnline("hub"), 1);
}

// For a device of type "3" the P2P query first finds the gateway that lists it and then reads that
// gateway's summary. The battery camera's own servers are set here only to show that they are not
// returned.
TEST_F(FacadeQueriesTest, BatteryCameraUsesItsGatewaysP2PServers) {
  setList(R"({
    "conDevices": [{"deviceId": "hub-a", "deviceType": "8"}, {"deviceId": "hub-b", "deviceType": "8"},
                   {"deviceId": "bat", "deviceType": "3"}, {"deviceId": "lonely-bat", "deviceType": "3"}],
    "devGenerals": [{"deviceId": "hub-a", "deviceType": "8", "slaves": ["bat"]},
                    {"deviceId": "hub-b", "deviceType": "8", "slaves": ["bat", "other"]}]})");
  setSummary("hub-a", R"({"stunServers": "hub-a-p2p"})");
  setSummary("hub-b", R"({"stunServers": "hub-b-p2p"})");
  setSummary("bat", R"({"stunServers": "bat-own-p2p"})");
  setSummary("lonely-bat", R"({"stunServers": "lonely-own-p2p"})");

  // Two gateways list it: the first in device-list order wins.
  EXPECT_EQ(facade().getGatewayIdOfSubDevice("bat"), "hub-a");
  EXPECT_EQ(facade().getP2PServerUrl("bat"), "hub-a-p2p");
  // The children come back as the general data lists them, including "other", which has no entry
  // among the devices.
  EXPECT_EQ(facade().GateWaySubDevices("hub-b"), (std::vector<std::string>{"bat", "other"}));

  // No gateway lists it: the empty id has no summary (and gets a record).
  EXPECT_EQ(facade().getP2PServerUrl("lonely-bat"), std::nullopt);
  EXPECT_TRUE(registry().cameraInfomationDic().contains(""));
}

// A gateway has to be type "8" in its general data for its children to count. The "cam" entry
// fails on its type and the "hub" entry has none there, though the device list gives it as "8".
TEST_F(FacadeQueriesTest, GatewayWalkSkipsEntriesThatAreNoGateways) {
  // A camera's general data that lists children, and a gateway whose
  // general data lacks its type: neither counts.
  setList(R"({
    "conDevices": [{"deviceId": "cam", "deviceType": "1"}, {"deviceId": "hub", "deviceType": "8"}],
    "devGenerals": [{"deviceId": "cam", "deviceType": "1", "slaves": ["child"]},
                    {"deviceId": "hub", "slaves": ["child"]}]})");
  EXPECT_EQ(facade().getGatewayIdOfSubDevice("child"), "");
}

// These queries find their camera through the current id. With none set they give the absent
// values, and the plan query gives 0.
TEST_F(FacadeQueriesTest, CurrentCameraQueries) {
  EXPECT_EQ(facade().getCurrentAngleList(), std::nullopt);
  EXPECT_EQ(facade().currentCameraIsSupportUPNP(), std::nullopt);
  EXPECT_EQ(facade().currentCameraTFStatus(), std::nullopt);
  EXPECT_EQ(facade().currentCameraPlanIsVaild(), 0);

  setCamera("cam", R"({
    "livePolicy": {"upnp": "1"}, "tfcardConfig": {"status": "3"},
    "viewAnglesConfig": {"viewAngles": [{"viewAngle": "1"}, {"viewAngle": "2"}]},
    "cloudStorPlan": {"sku": "plan", "validTsEnd": "4102444800000"}})");
  // Set after the record is filled; from here on the same queries that gave nothing above read the
  // record of "cam".
  model::AppVariable::sharedInstance().setCurrentCameraId("cam");
  const auto angles = facade().getCurrentAngleList();
  ASSERT_TRUE(angles);
  ASSERT_EQ(angles->size(), 2u);
  EXPECT_EQ((*angles)[1]->viewAngle, "2");
  EXPECT_EQ(facade().currentCameraIsSupportUPNP(), "1");
  EXPECT_EQ(facade().currentCameraTFStatus(), "3");
  EXPECT_EQ(facade().currentCameraPlanIsVaild(), 1);

  // The plan name is unchanged and only the end time differs: 1000 lies in the past and gives 0,
  // while the far later end above gave 1. Having a plan is therefore not enough.
  setCamera("cam", R"({"cloudStorPlan": {"sku": "plan", "validTsEnd": "1000"}})");
  EXPECT_EQ(facade().currentCameraPlanIsVaild(), 0);
}

// The facade holds no addresses of its own for these queries; each value set on the shared NetAPI
// object comes back through it unchanged.
TEST_F(FacadeQueriesTest, ClientAddressesComeFromTheConfiguration) {
  auto& api = NetAPI::sharedInstance();
  api.setWanIP("203.0.113.9");
  api.setPrivacyUrl("https://docs.invalid/privacy");
  api.setAgreementUrl("https://docs.invalid/terms");
  EXPECT_EQ(facade().getAppWanIP(), "203.0.113.9");
  EXPECT_EQ(facade().getprivacyUrl(), "https://docs.invalid/privacy");
  EXPECT_EQ(facade().getAgreementUrl(), "https://docs.invalid/terms");
}

}  // namespace
}  // namespace camclient::cloud
