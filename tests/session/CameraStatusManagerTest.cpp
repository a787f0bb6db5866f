// The per-user resolution store on disk, in the test session's own home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cloud/Login.h"
#include "platform/QBCacheFileManager.h"
#include "platform/user_defaults.h"
#include "session/CameraStatusManager.h"

namespace camclient::session {
namespace {

namespace fs = std::filesystem;

nlohmann::json onDisk(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

// Signs in as `user` the way the session state records it (the name only).
void becomeUser(const std::string& user) { cloud::Login::doLogin_password(user, "unused"); }

TEST(CameraStatusManager, KeepsEachUsersResolutionsInTheirOwnFile) {
  auto& store = CameraStatusManager::shareInstance();
  const fs::path folder =
      fs::path(platform::QBCacheFileManager::documentDirectoryPath()) / "CameraStatus";
  EXPECT_TRUE(fs::is_directory(folder));

  becomeUser("ann@example.com");
  store.loadCameraStatus();
  const std::string annPath = store.curCameraStatusPlistPath();
  EXPECT_EQ(annPath, (folder / "ann@example.com.plist").string());
  EXPECT_EQ(onDisk(annPath), nlohmann::json::object()) << "a missing file is created empty";
  EXPECT_EQ(store.readResolutionWithDid("CAM-1"), std::nullopt);
  store.updateResolution("2", "CAM-1");
  store.updateResolution("1", "CAM-2");
  store.updateResolution("", "CAM-3");  // nothing
  store.updateResolution("3", "");      // nothing
  EXPECT_EQ(store.readResolutionWithDid("CAM-1"), "2");
  EXPECT_EQ(onDisk(annPath), (nlohmann::json{{"CAM-1", "2"}, {"CAM-2", "1"}}));

  // A name that would leave the folder stays inside it.
  becomeUser("../bob");
  store.loadCameraStatus();
  const fs::path bobPath = store.curCameraStatusPlistPath();
  EXPECT_EQ(bobPath.parent_path(), folder);
  EXPECT_EQ(store.readResolutionWithDid("CAM-1"), std::nullopt) << "another user's entries";
  store.updateResolution("1", "CAM-1");

  becomeUser("ann@example.com");
  store.loadCameraStatus();
  EXPECT_EQ(store.readResolutionWithDid("CAM-1"), "2");
  EXPECT_EQ(store.readResolutionWithDid("CAM-2"), "1");

  // An empty entry reads as none; a file that is not a dictionary leaves
  // the store without one until the next good load.
  { std::ofstream(annPath) << R"({"CAM-1": "", "CAM-2": "1"})"; }
  store.loadCameraStatus();
  EXPECT_EQ(store.readResolutionWithDid("CAM-1"), std::nullopt);
  { std::ofstream(annPath) << "[1, 2"; }
  store.loadCameraStatus();
  EXPECT_EQ(store.readResolutionWithDid("CAM-2"), std::nullopt);
  store.updateResolution("2", "CAM-2");
  EXPECT_EQ(onDisk(annPath).is_discarded(), true) << "the broken file was overwritten";
  fs::remove(annPath);
  fs::remove(bobPath);
}

}  // namespace
}  // namespace camclient::session
