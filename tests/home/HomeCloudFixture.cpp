/*
 * Builds the simulated cloud's account of four cameras and brings each test to a signed-in state
 * with an empty cover folder. The same camera set feeds the simulated cloud and the refresh
 * reports, so the two agree. SetUp depends on its order: sign in, fill the registry, then renew
 * the user profile, because the cover path belongs to the account signed in at that moment.
 */
#include "home/HomeCloudFixture.h"

#include <filesystem>

#include "app/AppResources.h"
#include "app/UserProfileManager.h"
#include "home/CoverImages.h"
#include "session/UZImage.h"

namespace camclient::home::testing {

namespace {

nlohmann::json camera(const std::string& id, const std::string& name, int online) {
  return {{"deviceId", id},
          {"deviceType", "1"},
          {"conType", "0"},
          {"aliasName", name},
          {"gateway", "east"},
          {"stunServers", "p2p-home.sim.invalid"},
          {"info",
           {{"base", {{"deviceId", id}, {"onlineStatus", online}, {"accessKey", "ak-" + id}}}}}};
}

}  // namespace

// The withdrawn share stays online (2), so only its conType and conStatus set it apart from the
// front door camera. The unconfigured one has no "info" at all.
nlohmann::json homeCameraSet() {
  auto shared = camera(kWithdrawnShare, "Shared porch", 2);
  shared["conType"] = "1";
  shared["conStatus"] = false;
  nlohmann::json unconfigured = {{"deviceId", kUnconfigured},
                                 {"deviceType", "1"},
                                 {"conType", "0"},
                                 {"aliasName", "Attic"},
                                 {"gateway", "east"}};
  return {{"gateways", {{"east", "127.0.0.2"}}},
          {"accounts",
           {{{"username", cloud::testing::kUser},
             {"password", cloud::testing::kPassword},
             {"devices",
              {camera(kOnlineCamera, "Front door", 2), camera(kOfflineCamera, kMarkupName, 1),
               shared, unconfigured}}}}}};
}

HomeCloudTest::HomeCloudTest() : CameraCloudTest(homeCameraSet()) { app::initAppResources(); }

// Runs before the PrivateHome member restores HOME, so no profile of the temporary folder outlives
// the test.
HomeCloudTest::~HomeCloudTest() { app::UserProfileManager::resetInstance(); }

void HomeCloudTest::SetUp() {
  ASSERT_FALSE(signIn().has_value());
  refresh(completeRefreshReports(homeCameraSet()));
  ASSERT_EQ(registry().devicesArray().size(), 4u);
  // The folders of the account signed in now.
  app::UserProfileManager::resetInstance();
  std::filesystem::remove_all(app::UserProfileManager::shareInstance()->cameraPreviewPath());
  std::filesystem::create_directories(
      app::UserProfileManager::shareInstance()->cameraPreviewPath());
}

void HomeCloudTest::writeCover(const std::string& cameraId, QColor colour) {
  QImage cover(640, 360, QImage::Format_RGB32);
  cover.fill(colour);
  ASSERT_TRUE(
      session::UZImage::saveImage_fileName(cover, CoverImages::coverPathOfCamera(cameraId)));
}

}  // namespace camclient::home::testing
