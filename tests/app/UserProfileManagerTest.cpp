// The per-user folders and names, on real folders in a home of the test's
// own, with the account name stored in the session's real settings.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/UserProfileManager.h"
#include "cloud/Login.h"
#include "fixtures/system/FolderListing.h"
#include "fixtures/system/ScopedEnv.h"
#include "fixtures/system/TempDir.h"
#include "platform/user_defaults.h"

namespace fs = std::filesystem;
using camclient::app::UserProfileManager;
using camclient::cloud::Login;
using fixtures::namesIn;

namespace {

// A home and settings of the test's own; the session reads the account name
// from them.
class UserProfileManagerTest : public ::testing::Test {
 protected:
  // The order of these members matters: the paths, the environment and the settings are all built
  // from temp, and it is destroyed last because it comes first.
  fixtures::TempDir temp;
  fs::path home = temp.path() / "home";
  fixtures::ScopedEnv homeEnv{"HOME", home.string()};
  fixtures::ScopedEnv configEnv{"XDG_CONFIG_HOME", (home / ".config").string()};
  platform::UserDefaults defaults{temp.path() / "defaults.json"};
  fs::path documents = home / "Documents";
  fs::path pictures = home / "Pictures" / "Kestrova";
  fs::path movies = home / "Videos" / "Kestrova";

  void SetUp() override {
    // The object is shared across tests, and one left over would still hold the personal folder of
    // an earlier account.
    UserProfileManager::resetInstance();
    Login::useStorage(defaults, "camclient-test-unused");
  }
  void TearDown() override {
    UserProfileManager::resetInstance();
    // SetUp gave Login the test's own settings; it has to be pointed elsewhere before the member
    // defaults is destroyed, which happens after TearDown.
    Login::useStorage(platform::UserDefaults::standard(),
                      std::string(camclient::cloud::kKeychainService));
  }
  // Has to come before the first shareInstance(), since the personal folder is fixed when the
  // object is made.
  void signIn(const std::string& user) { Login::saveUsername(user); }
};

TEST_F(UserProfileManagerTest, FoldersOfANewUser) {
  signIn("ana@example.com");
  const auto profile = UserProfileManager::shareInstance();
  EXPECT_EQ(UserProfileManager::shareInstance(), profile) << "one object until reset";
  const fs::path personal = documents / "ana@example.com";
  EXPECT_EQ(profile->personalPath(), personal.string());
  EXPECT_EQ(profile->cameraPreviewPath(), (personal / "cover").string());
  EXPECT_EQ(profile->cameraPreviewPathTemp(), (personal / "cover" / "temp").string());
  EXPECT_EQ(profile->cameraSnapPath(), (pictures / "ana@example.com").string());
  EXPECT_EQ(profile->cameraVideoRecordPath(), (movies / "ana@example.com").string());
  EXPECT_EQ(profile->cameraVideoRecordTempPath(), (movies / "ana@example.com" / ".temp").string());
  for (const auto& folder : {profile->cameraPreviewPathTemp(), profile->cameraSnapPath(),
                             profile->cameraVideoRecordTempPath()}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
}

TEST_F(UserProfileManagerTest, AnExistingUserFolderGetsItsCoverFolders) {
  // The user's folders exist but lack cover and .temp, so a check of the top folder alone would
  // not be enough to decide what to create.
  fs::create_directories(documents / "old@example.com");
  std::ofstream(documents / "old@example.com" / "resolutions.plist") << "kept";
  fs::create_directories(movies / "old@example.com");
  signIn("old@example.com");
  const auto profile = UserProfileManager::shareInstance();
  EXPECT_TRUE(fs::is_directory(profile->cameraPreviewPathTemp()));
  EXPECT_TRUE(fs::is_directory(profile->cameraVideoRecordTempPath()));
  EXPECT_EQ(namesIn(documents / "old@example.com"),
            (std::vector<std::string>{"cover", "resolutions.plist"}));
}

TEST_F(UserProfileManagerTest, AccountsOneAfterAnother) {
  signIn("first@example.com");
  const auto first = UserProfileManager::shareInstance();
  // Only personalPath is fixed; the others follow the stored name.
  signIn("second@example.com");
  EXPECT_EQ(first->personalPath(), (documents / "first@example.com").string());
  EXPECT_EQ(first->cameraSnapPath(), (pictures / "second@example.com").string());
  UserProfileManager::resetInstance();
  const auto second = UserProfileManager::shareInstance();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->personalPath(), (documents / "second@example.com").string());
  EXPECT_EQ(namesIn(documents),
            (std::vector<std::string>{"first@example.com", "second@example.com"}));
  EXPECT_TRUE(fs::is_directory(movies / "second@example.com" / ".temp"));
}

TEST_F(UserProfileManagerTest, HostileAccountNamesStayInTheirFolders) {
  using namespace std::string_literals;
  struct Case {
    std::string user;
    std::string folder;
  };
  // A leading dot becomes %2E, a slash %2F and a zero byte %00, while later dots stay:
  // ../../escape turns into %2E.%2F..%2Fescape, which is one folder name. An empty name becomes a
  // lone %, so it does not fall together with the parent folder. The s suffix keeps the zero byte
  // in the last name; a plain literal would end at the a.
  for (const auto& c :
       {Case{"../../escape", "%2E.%2F..%2Fescape"}, Case{"/etc", "%2Fetc"}, Case{"..", "%2E."},
        Case{".", "%2E"}, Case{"", "%"}, Case{".profile", "%2Eprofile"}, Case{"a\0b"s, "a%00b"}}) {
    SCOPED_TRACE(c.folder);
    // Without this the second round would still see the personal folder of the first name.
    UserProfileManager::resetInstance();
    signIn(c.user);
    const auto profile = UserProfileManager::shareInstance();
    EXPECT_EQ(profile->personalPath(), (documents / c.folder).string());
    EXPECT_EQ(profile->cameraSnapPath(), (pictures / c.folder).string());
    EXPECT_EQ(profile->cameraVideoRecordPath(), (movies / c.folder).string());
    EXPECT_TRUE(fs::is_directory(profile->cameraPreviewPathTemp()));
    EXPECT_EQ(fs::path(profile->cameraVideoRecordPathWithFileName()).parent_path(),
              movies / c.folder);
  }
  // Unencoded, ../../escape would lead from home/Documents to a folder next to home, which this
  // list would show. From Pictures/Kestrova it would end in home itself, which the next list
  // covers.
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"defaults.json", "home"}));
  EXPECT_EQ(namesIn(home), (std::vector<std::string>{"Documents", "Pictures", "Videos"}));
  EXPECT_EQ(namesIn(home / "Pictures"), std::vector<std::string>{"Kestrova"});
  EXPECT_EQ(namesIn(home / "Videos"), std::vector<std::string>{"Kestrova"});
}

TEST_F(UserProfileManagerTest, EveryRecordingGetsAFreshName) {
  signIn("ana@example.com");
  const auto profile = UserProfileManager::shareInstance();
  // The optional number before .mp4 is needed because the stamp counts whole seconds: five names
  // asked for in a quick row usually share one.
  const std::regex shape(R"(Kestrova-record-\d{4}-\d\d-\d\d \d\d-\d\d-\d\d(-\d+)?\.mp4)");
  std::set<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    const fs::path path = profile->cameraVideoRecordPathWithFileName();
    EXPECT_EQ(path.parent_path(), movies / "ana@example.com");
    EXPECT_TRUE(std::regex_match(path.filename().string(), shape)) << path;
    EXPECT_TRUE(paths.insert(path.string()).second) << "given twice: " << path;
    std::ofstream(path) << "recording";
  }
  // A file of the same name made by someone else is not taken either.
  const std::string stamp = UserProfileManager::dateStringWithDate();
  std::ofstream(movies / "ana@example.com" / ("Kestrova-record-" + stamp + ".mp4")) << "other";
  EXPECT_TRUE(paths.insert(profile->cameraVideoRecordPathWithFileName()).second);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)")));
}

TEST_F(UserProfileManagerTest, TemporaryRecordingsAreMovedOneSecondLater) {
  signIn("ana@example.com");
  const auto profile = UserProfileManager::shareInstance();
  // Hides the fixture's member of the same name: from here on temp means the .temp folder of the
  // recordings, not the test's root.
  const fs::path temp = profile->cameraVideoRecordTempPath();
  const fs::path folder = profile->cameraVideoRecordPath();
  const std::string prefix(UserProfileManager::kTemporaryRecordingPrefix);
  // Only 20 characters after the prefix are kept and .mp4 turns into .mov, so A to Z ends at T in
  // the new name. The digits of the next file are exactly 20 long and give the name of the
  // recording already in the folder, so it has to stay behind. The name short.mp4 has just 9
  // characters after the prefix.
  std::ofstream(temp / (prefix + "ABCDEFGHIJKLMNOPQRSTUVWXYZ.mp4")) << "new";
  std::ofstream(temp / ("x" + prefix + "01234567890123456789.mp4")) << "taken";
  std::ofstream(folder / "Kestrova-record-01234567890123456789.mov") << "existing";
  std::ofstream(temp / (prefix + "short.mp4")) << "short";
  std::ofstream(temp / "other.mp4") << "other";

  UserProfileManager::renameVideoFileName();
  EXPECT_TRUE(fs::exists(temp / (prefix + "ABCDEFGHIJKLMNOPQRSTUVWXYZ.mp4"))) << "not at once";
  const fs::path moved = folder / "Kestrova-record-ABCDEFGHIJKLMNOPQRST.mov";
  // Keeps the event loop running while it waits, which a plain sleep would not do.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(moved); }, 20000));
  std::ifstream in(folder / "Kestrova-record-01234567890123456789.mov");
  std::string existing;
  in >> existing;
  EXPECT_EQ(existing, "existing") << "an existing recording is never replaced";
  // Three of the four files are left: only the one with a free name and enough characters was
  // moved.
  EXPECT_EQ(namesIn(temp), (std::vector<std::string>{prefix + "short.mp4", "other.mp4",
                                                     "x" + prefix + "01234567890123456789.mp4"}));
}

}  // namespace
