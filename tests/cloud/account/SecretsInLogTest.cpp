// No password, token, sign token, nonce or request body reaches a log or the
// standard streams: everything the client writes during a sign-in, a failed
// sign-in, a refresh before a request, an explicit refresh and a sign-out is
// captured and searched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <regex>

#include "cloud/Login.h"
#include "cloud/UACNetManager.h"
#include "cloud/support/CloudClientTest.h"
#include "platform/crypto.h"
#include "platform/log.h"

namespace camclient::cloud {
namespace {

// Sends standard output and error to a file while it lives.
class StreamCapture {
 public:
  explicit StreamCapture(const std::filesystem::path& file) : file_(file) {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StreamCapture() { stop(); }
  std::string stop() {
    if (savedOut_ >= 0) {
      std::fflush(stdout);
      std::fflush(stderr);
      dup2(savedOut_, STDOUT_FILENO);
      dup2(savedErr_, STDERR_FILENO);
      close(savedOut_);
      close(savedErr_);
      savedOut_ = savedErr_ = -1;
    }
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path file_;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

class SecretsInLogTest : public testing::CloudClientTest {};

TEST_F(SecretsInLogTest, NothingSecretIsWrittenDuringSignInAndRefresh) {
  std::mutex mutex;
  std::string logged;
  platform::log::setMinimumLevel(platform::log::Level::Debug);
  platform::log::setSink([&](platform::log::Level, std::string_view tag, std::string_view message) {
    std::lock_guard lock(mutex);
    logged.append(tag).append(": ").append(message).append("\n");
  });
  const std::string password = "correct horse";
  std::vector<std::string> tokens;
  auto keepTokens = [&] {
    const auto record = Login::userOauth();
    ASSERT_TRUE(record);
    tokens.insert(tokens.end(), {*record->accessToken, *record->refreshToken, *record->signToken});
  };

  StreamCapture capture(sim_.folder() / "streams.txt");
  EXPECT_TRUE(signIn(testing::kUser, "wrong horse"));
  ASSERT_FALSE(signIn(testing::kUser, password));
  keepTokens();
  // A refresh before a request, then one asked for.
  auto record = Login::userOauth();
  record->accessExpiresTmp = currentSecondsTimestamp() - 5;
  ASSERT_TRUE(Login::saveOauth(*record));
  testing::TestManager manager;
  EXPECT_FALSE(echo(manager, {{"text", "x"}}).error);
  keepTokens();
  testing::PlainResult refresh;
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(refresh.completion());
  ASSERT_TRUE(runUntil([&] { return refresh.done; }));
  keepTokens();
  Login::doLogout();
  const std::string streams = capture.stop();
  platform::log::setSink({});

  std::string everything;
  {
    std::lock_guard lock(mutex);
    everything = streams + logged;
  }
  ASSERT_NE(streams.find("v1/signin"), std::string::npos) << "the capture saw nothing";
  EXPECT_EQ(everything.find(password), std::string::npos);
  EXPECT_EQ(everything.find("wrong horse"), std::string::npos);
  for (const auto& token : tokens)
    EXPECT_EQ(everything.find(token), std::string::npos) << "a token was written";
  // No request body: neither its frame nor its members.
  for (const char* member :
       {"\"meta\"", "\"data\"", "\"nonce\"", "\"password\"", "agentToken", "refreshToken"}) {
    EXPECT_EQ(everything.find(member), std::string::npos) << member;
  }
  // Nonces and sealed passwords are known only by the simulator's
  // fingerprints: no word written may have one of them.
  std::set<std::string> fingerprints;
  for (const auto& entry : sim_.requests("v1/signin")) {
    for (const char* key : {"nonce", "password"}) {
      const auto& v = entry["body"]["data"][key];
      if (v.is_object()) fingerprints.insert(v["fingerprint"].get<std::string>());
    }
  }
  ASSERT_FALSE(fingerprints.empty());
  const std::regex word("[A-Za-z0-9_\\-+/=]{16,}");
  for (auto it = std::sregex_iterator(everything.begin(), everything.end(), word);
       it != std::sregex_iterator(); ++it) {
    const std::string fp =
        platform::crypto::toHex(platform::crypto::sha256(it->str())).substr(0, 12);
    EXPECT_FALSE(fingerprints.contains(fp)) << "a nonce or sealed password was written";
  }
}

}  // namespace
}  // namespace camclient::cloud
