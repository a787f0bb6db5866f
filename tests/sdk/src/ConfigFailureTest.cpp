// Failures while a file is read or the new file is put in place must be
// reported and must leave the original and its folder as they were. The
// failures are made real in a child process: a private mount namespace with a
// read-only folder (no temporary file possible) or a file that is a mount
// point (rename refused), or an unprivileged user who may not read the file.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/src/PPPP_Config.h"
#include "tests/sdk/src/TempFolder.h"

namespace {

constexpr int kCannotIsolate = 255;
constexpr int kResultOffset = 100;

// Runs `body` in a forked child after `prepare`. Returns body's result, or
// nothing when `prepare` cannot be done here (not privileged).
std::optional<int> inChild(const std::function<bool()>& prepare, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(prepare() ? body() + kResultOffset : kCannotIsolate);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == kCannotIsolate) {
    return std::nullopt;
  }
  return WEXITSTATUS(status) - kResultOffset;
}

// A mount namespace of the child's own, whose changes never reach this one.
bool privateMounts() {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

class ConfigFileFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    writeFile(path, original);
  }
  TempFolder folder;
  const std::string path = folder.file("test.conf");
  const std::string original = "[A]\nk=1\n";
};

TEST_F(ConfigFileFailure, ReadOnlyFolderMeansNoTemporaryFile) {
  const std::string dir = folder.path();
  const auto prepare = [&] {
    return privateMounts() && ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  };
  const auto set = inChild(prepare, [&] { return ConfSetValue(path.c_str(), "A", "k", "%d", 2); });
  if (!set) {
    GTEST_SKIP() << "no private mount namespace available";
  }
  EXPECT_EQ(*set, -1);
  EXPECT_EQ(inChild(prepare, [&] { return ConfDeleteKey(path.c_str(), "A", "k"); }), -1);
  EXPECT_EQ(readFile(path), original);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"test.conf"});
}

TEST_F(ConfigFileFailure, RefusedRenameIsReportedAndCleanedUp) {
  // The file is covered by a bind mount of another one: it reads fine, the
  // temporary file is made, but rename() over a mount point fails.
  const std::string cover = folder.file("cover.conf");
  writeFile(cover, "[A]\nk=5\n");
  const auto prepare = [&] {
    return privateMounts() && ::mount(cover.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
  };
  const auto set = inChild(prepare, [&] { return ConfSetValue(path.c_str(), "A", "k", "%d", 2); });
  if (!set) {
    GTEST_SKIP() << "no private mount namespace available";
  }
  EXPECT_EQ(*set, -3);
  EXPECT_EQ(inChild(prepare, [&] { return ConfDeleteKey(path.c_str(), "A", "k"); }), -3);
  EXPECT_EQ(readFile(path), original);
  EXPECT_EQ(readFile(cover), "[A]\nk=5\n");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"cover.conf", "test.conf"}));
}

TEST_F(ConfigFileFailure, UnreadableFileIsNeitherEditedNorEmptied) {
  // A user who may write in the folder but not read the file: rewriting it
  // from "nothing read" would wipe it.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0222), 0);
  const auto asNobody = [] {
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
  };
  const auto del = inChild(asNobody, [&] { return ConfDeleteKey(path.c_str(), "A", "k"); });
  if (!del) {
    GTEST_SKIP() << "cannot run as another user";
  }
  EXPECT_EQ(*del, -2);
  EXPECT_EQ(inChild(asNobody, [&] { return ConfSetValue(path.c_str(), "A", "k", "%d", 2); }), -2);
  int value = 0;
  EXPECT_EQ(inChild(asNobody, [&] { return ConfGetValue(path.c_str(), "A", "k", "%d", &value); }),
            -1);
  EXPECT_EQ(readFile(path), original);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"test.conf"});
}

}  // namespace
