// The per-camera folder under the documents folder, recording names and text
// settings, on the real file system of the test session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "fixtures/system/FolderListing.h"
#include "fixtures/system/ScopedEnv.h"
#include "fixtures/system/TempDir.h"
#include "session/JMCommonTool.h"

namespace fs = std::filesystem;
using camclient::session::JMCommonTool;

namespace {

// These tests call the static functions of JMCommonTool and compare the paths, names and stored
// values they return with fixed expectations. The fixture points the home and configuration
// variables at a temporary folder, so the folder tests make real directories there and not in the
// user's home. Its members depend on their order: temp comes first because the others are built
// from its path, and it is destroyed last. The settings test runs without the fixture.
class JMCommonToolTest : public ::testing::Test {
 protected:
  fixtures::TempDir temp;
  fixtures::ScopedEnv home{"HOME", temp.path().string()};
  fixtures::ScopedEnv config{"XDG_CONFIG_HOME", (temp.path() / ".config").string()};
  fs::path documents = temp.path() / "Documents";
};

TEST_F(JMCommonToolTest, CameraFoldersStayInsideTheDocumentsFolder) {
  using namespace std::string_literals;
  struct Case {
    std::string serial;
    std::string folder;
  };
  // A leading dot, a slash and a NUL byte are percent-encoded while later dots stay, so
  // "../../outside" becomes the single folder name "%2E.%2F..%2Foutside".
  for (const auto& c : {Case{"SN123456", "SN123456"}, Case{"..", "%2E."},
                        Case{"../../outside", "%2E.%2F..%2Foutside"}, Case{"/etc", "%2Fetc"},
                        Case{"a\0b"s, "a%00b"}, Case{".hidden", "%2Ehidden"}}) {
    SCOPED_TRACE(c.folder);
    const std::string path = JMCommonTool::getCameraFolder(c.serial);
    EXPECT_EQ(path, (documents / c.folder).string());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(JMCommonTool::getCameraFolder(c.serial), path) << "found again";
  }
  EXPECT_FALSE(fs::exists(temp.path() / "outside"));
  EXPECT_EQ(fixtures::namesIn(temp.path()), std::vector<std::string>{"Documents"})
      << "only the documents folder was made in the home folder";

  // The file name goes through the same encoding as the serial, apart from it, so the one real
  // separator is the one between the two.
  EXPECT_EQ(JMCommonTool::GetRecordPathWithSNCode_fileName("SN1", "../x.mp4"),
            (documents / "SN1" / "%2E.%2Fx.mp4").string());
}

TEST_F(JMCommonToolTest, AFileInTheWayGivesThePathWithoutAFolder) {
  fs::create_directories(documents);
  std::ofstream(documents / "SN9") << "not a folder";
  EXPECT_EQ(JMCommonTool::getCameraFolder("SN9"), (documents / "SN9").string());
  EXPECT_TRUE(fs::is_regular_file(documents / "SN9"));
}

TEST_F(JMCommonToolTest, RecordNamesAndHooks) {
  const std::string name = JMCommonTool::GetRecordFileNameWithSnCode("SN7");
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(SN7_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mp4)")))
      << name;
  EXPECT_TRUE(JMCommonTool::initAudioSessionForRecord());
  EXPECT_TRUE(JMCommonTool::initAudioSessionForPlayer());
  EXPECT_TRUE(JMCommonTool::exitAudioSession());
}

TEST(JMCommonToolSettings, TextSettingsAreStoredAndReadBack) {
  JMCommonTool::saveNSStringToUserDefaultsWithKey_Value("jm_common_tool_test", "value one");
  EXPECT_EQ(JMCommonTool::getNSStringValueWithKey("jm_common_tool_test"), "value one");
  // A key that was not stored gives nullopt, which callers can tell from a stored text.
  EXPECT_EQ(JMCommonTool::getNSStringValueWithKey("jm_common_tool_test_absent"), std::nullopt);
}

}  // namespace
