/*
 * Exercises platform::UserDefaults, a typed key-value store kept in a JSON file, mostly through
 * real files in a temporary folder. Values set in memory reach the disk through synchronize() or
 * when the store is destroyed, and tests prove it by opening a second store on the same path.
 * Damaged content, a blocked folder, text that is not UTF-8 and concurrent writers are tried as
 * well. The last two tests cover how the settings folder follows from the environment and the
 * shared standard() store.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "fixtures/system/FolderListing.h"
#include "fixtures/system/ScopedEnv.h"
#include "fixtures/system/TempDir.h"
#include "platform/user_defaults.h"

namespace fs = std::filesystem;
using fixtures::namesIn;
using nlohmann::json;
using platform::UserDefaults;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, std::string_view text) {
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // store opens it.
  std::ofstream(path, std::ios::binary) << text;
}

class UserDefaultsTest : public ::testing::Test {
 protected:
  fixtures::TempDir temp;
  // Built from temp, which must therefore stay declared first. The app folder does not exist yet;
  // the store has to create it when it saves.
  fs::path file = temp.path() / "app" / "defaults.json";
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAReload) {
  {
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.loadProblem());
    EXPECT_TRUE(defaults.setString("login_username", "ana@example.com"));
    // -(2^53 + 1) has no exact double: passing through one would give -9007199254740992, so this
    // shows that integers stay whole.
    defaults.setInteger("count", -9007199254740993);
    defaults.setBoolean("login_status", true);
    EXPECT_TRUE(defaults.setList("login_username_array", {"a", "b"}));
    EXPECT_TRUE(defaults.setMap("groups", {{"g1", json{{"name", "Hall"}, {"ids", {"x"}}}}}));
    ASSERT_TRUE(defaults.synchronize());
  }
  UserDefaults reread(file);
  EXPECT_FALSE(reread.loadProblem());
  EXPECT_EQ(reread.string("login_username"), "ana@example.com");
  EXPECT_EQ(reread.integer("count"), -9007199254740993);
  EXPECT_EQ(reread.boolean("login_status"), true);
  EXPECT_EQ(reread.list("login_username_array"), (UserDefaults::List{"a", "b"}));
  auto groups = reread.map("groups");
  ASSERT_TRUE(groups);
  EXPECT_EQ((*groups)["g1"]["name"], "Hall");
}

TEST_F(UserDefaultsTest, GettersAnswerOnlyForTheirKindOfValue) {
  UserDefaults defaults(file);
  defaults.setString("text", "1");
  defaults.setInteger("number", 1);
  defaults.setValue("real", 1.5);
  // 2^64 - 1, which JSON holds as unsigned; forcing it into a signed 64-bit integer would turn it
  // into -1.
  defaults.setValue("huge", json(std::uint64_t{18446744073709551615u}));
  EXPECT_FALSE(defaults.integer("text"));
  EXPECT_FALSE(defaults.boolean("number"));
  EXPECT_FALSE(defaults.string("number"));
  EXPECT_FALSE(defaults.integer("real"));
  EXPECT_FALSE(defaults.integer("huge"));  // beyond the signed range
  EXPECT_FALSE(defaults.list("text"));
  EXPECT_FALSE(defaults.map("text"));
  EXPECT_FALSE(defaults.string("missing"));
  EXPECT_FALSE(defaults.value("missing"));
  EXPECT_EQ(defaults.value("real"), json(1.5));
  defaults.remove("text");
  EXPECT_FALSE(defaults.contains("text"));
  EXPECT_TRUE(defaults.contains("number"));
}

TEST_F(UserDefaultsTest, WriteReplacesTheFileWholeAndKeepsItPrivate) {
  UserDefaults defaults(file);
  defaults.setString("k", "v1");
  ASSERT_TRUE(defaults.synchronize());
  defaults.setString("k", "v2");
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(json::parse(readFile(file)), (json{{"k", "v2"}}));
  // No temporary file is left behind.
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"defaults.json"});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only the permission bits are compared: read and write for the owner on the file, plus search
  // on the folder (0700).
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UserDefaultsTest, DamagedFileIsMovedAsideAndReported) {
  // Cut-off JSON, no JSON, valid JSON whose top level is not an object, an empty file, and a
  // string holding a byte that is not UTF-8.
  const std::vector<std::string> damaged = {"{\"k\": \"v\"", "not json", "[1, 2]", "",
                                            "{\"k\": \"\xff\"}"};
  for (const auto& content : damaged) {
    // Each round starts with an empty folder, so the count of two below means this round's
    // moved-aside file and the new defaults.json.
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    writeFile(file, content);
    UserDefaults defaults(file);
    auto problem = defaults.loadProblem();
    ASSERT_TRUE(problem) << content;
    EXPECT_FALSE(problem->reason.empty());
    ASSERT_FALSE(problem->movedTo.empty());
    EXPECT_EQ(readFile(problem->movedTo), content);  // kept byte for byte
    EXPECT_FALSE(defaults.contains("k"));
    defaults.setString("k", "fresh");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFile(problem->movedTo), content);
    EXPECT_EQ(namesIn(file.parent_path()).size(), 2u);
  }
}

TEST_F(UserDefaultsTest, UnreadableFileIsMovedAsideToo) {
  fs::create_directories(file / "inside");  // a folder where the file should be
  UserDefaults defaults(file);
  auto problem = defaults.loadProblem();
  ASSERT_TRUE(problem);
  ASSERT_FALSE(problem->movedTo.empty());
  EXPECT_TRUE(fs::is_directory(problem->movedTo / "inside"));
  defaults.setInteger("n", 1);
  EXPECT_TRUE(defaults.synchronize());
}

TEST_F(UserDefaultsTest, FailedWriteIsReportedAndRetried) {
  // A plain file where the settings folder should be makes every write fail.
  writeFile(temp.path() / "app", "in the way");
  UserDefaults defaults(file);
  defaults.setBoolean("b", true);
  auto result = defaults.synchronize();
  EXPECT_FALSE(result);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(defaults.boolean("b"), true);  // still in memory

  fs::remove(temp.path() / "app");
  // No setter has run since the failure, so only a change still held as unsaved can make this call
  // write the file.
  ASSERT_TRUE(defaults.synchronize());  // the change was not forgotten
  EXPECT_EQ(UserDefaults(file).boolean("b"), true);
}

TEST_F(UserDefaultsTest, TextThatIsNotUtf8IsRefusedAndDoesNotBlockSaving) {
  UserDefaults defaults(file);
  defaults.setString("name", "kept");
  // A refused setter leaves the old value in place: name stays "kept". Were the bad text stored,
  // the later save would have to serialise a string that JSON cannot carry.
  EXPECT_FALSE(defaults.setString("name", "bad \xc3"));
  EXPECT_FALSE(defaults.setList("list", {"ok", "bad \xff"}));
  EXPECT_FALSE(defaults.setMap("map", {{"bad \xff", 1}}));
  EXPECT_FALSE(defaults.setString("key \xff", "v"));
  EXPECT_EQ(defaults.string("name"), "kept");
  EXPECT_FALSE(defaults.contains("list"));
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(file).string("name"), "kept");
}

TEST_F(UserDefaultsTest, UnsavedChangesAreWrittenWhenTheStoreCloses) {
  { UserDefaults(file).setString("k", "v"); }
  // The temporary store above ended without synchronize(), so its destructor did the write.
  EXPECT_EQ(UserDefaults(file).string("k"), "v");
}

std::string keyOf(int writer, int index) {
  std::string key = std::to_string(writer);  // appended, not "k" + ...: g++ 12 -O3 warns wrongly
  // The dash keeps pairs apart: writer 1, index 11 gives 1-11 and writer 11, index 1 gives 11-1,
  // not 111 twice.
  key += '-';
  key += std::to_string(index);
  return key;
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  UserDefaults defaults(file);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        defaults.setInteger(keyOf(t, i), i);
        // True at 0, 10, 20, 30 and 40, so each writer saves five times while others may still be
        // setting values.
        if (i % 10 == 0) {
          EXPECT_TRUE(defaults.synchronize());
        }
      }
    });
  }
  for (auto& w : writers) w.join();
  ASSERT_TRUE(defaults.synchronize());
  UserDefaults reread(file);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 50; ++i) EXPECT_EQ(reread.integer(keyOf(t, i)), i);
}

TEST(UserDefaultsFolder, FollowsXdgConfigHomeAndFallsBackToHome) {
  fixtures::ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg-config");
  fixtures::ScopedEnv home("HOME", "/tmp/some-home");
  EXPECT_EQ(UserDefaults::configDirectory("camclient"), fs::path("/tmp/xdg-config/camclient"));
  xdg.set("relative/path");  // not absolute: ignored
  EXPECT_EQ(UserDefaults::configDirectory("camclient"),
            fs::path("/tmp/some-home/.config/camclient"));
  xdg.unset();
  EXPECT_EQ(UserDefaults::configDirectory("x"), fs::path("/tmp/some-home/.config/x"));
}

TEST(UserDefaultsStandard, LivesInTheConfigFolderOfTheSession) {
  auto& standard = UserDefaults::standard();
  EXPECT_EQ(standard.file(), UserDefaults::configDirectory("camclient") / "defaults.json");
  // Compares addresses: repeated calls must give the same store, not two over one file.
  EXPECT_EQ(&standard, &UserDefaults::standard());
}

}  // namespace
