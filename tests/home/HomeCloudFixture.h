#pragma once
// Base of the camera-list tests: the simulated cloud with a small account of
// cameras (online, offline, a withdrawn share, one without configuration),
// signed in, the registry filled by a real refresh, and the user's cover
// folder in the test's HOME.

#include <QImage>
#include <string>

#include "cloud/registry/CameraCloudTest.h"
#include "fixtures/system/ScopedEnv.h"
#include "fixtures/system/TempDir.h"

namespace camclient::home::testing {

inline const std::string kOnlineCamera = "HOME-CAM-1";
inline const std::string kOfflineCamera = "HOME-CAM-2";
inline const std::string kWithdrawnShare = "HOME-CAM-3";
inline const std::string kUnconfigured = "HOME-CAM-4";
// A name the cloud may send that must be shown as it stands.
inline const char* const kMarkupName = "<b>Back</b> & yard";

nlohmann::json homeCameraSet();

// A home folder of the test's own, so the user folders (covers, snapshots,
// recordings) of tests running at once never meet.
class PrivateHome {
 public:
  PrivateHome() : home_("HOME", dir_.path().string()) {}

 private:
  fixtures::TempDir dir_;
  fixtures::ScopedEnv home_;
};

class HomeCloudTest : public cloud::testing::CameraCloudTest {
 protected:
  HomeCloudTest();
  ~HomeCloudTest() override;
  void SetUp() override;

  // Writes a cover file of one colour for the camera (640 x 360 JPEG).
  static void writeCover(const std::string& cameraId, QColor colour);

 private:
  PrivateHome home_;
};

}  // namespace camclient::home::testing
