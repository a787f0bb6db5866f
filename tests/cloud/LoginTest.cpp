// The session state against the real secret store (gnome-keyring of the test
// session) and a settings file of the test's own.

#include <gtest/gtest.h>

#include "cloud/Login.h"
#include "cloud/TokenRecordStore.h"
#include "cloud/UACNetManager.h"
#include "cloud/support/SessionStorage.h"
#include "platform/keychain.h"

namespace camclient::cloud {
namespace {

// Drives the static Login session through its three places of state: the token record in the
// secret store, the flag and account names in the settings, and the token copies in UACNetManager.
// Saving a record fills the first, and asking isLogin is the step that copies tokens into the
// third, so tests call it before they look there. Both stamps get the same number here, so one
// argument decides whether a sample is current or expired.
OauthModel sampleRecord(std::int64_t refreshExpiresTmp) {
  OauthModel r;
  r.accessToken = "access-token-value";
  r.refreshToken = "refresh-token-value";
  r.signToken = "sign-token-value";
  r.accessExpiresIn = 7200;
  r.refreshExpiresIn = 86400;
  r.refreshExpiresTmp = refreshExpiresTmp;
  r.accessExpiresTmp = refreshExpiresTmp;
  return r;
}

// The framework builds a new fixture object for each test, so every test gets its own storage
// before its body runs.
class LoginTest : public ::testing::Test {
 protected:
  testing::SessionStorage storage_;
};

TEST_F(LoginTest, TheRecordLivesInTheSecretStoreNeverInTheSettings) {
  const OauthModel saved = sampleRecord(currentSecondsTimestamp() + 100);
  ASSERT_TRUE(Login::saveOauth(saved));
  // Read straight from the secret store, since Login could answer from memory and hide a record
  // that was never written.
  const auto item = platform::keychain::read(storage_.service(), "login_auth_data");
  ASSERT_TRUE(item.ok()) << item.status.message;
  const auto stored = OauthModel::unarchive(item.value);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, saved);

  Login::doLogin_password("ann@example.com", "a password");
  const std::string settings = storage_.settingsOnDisk();
  // Shows that the settings really reached the disk; on an empty file the searches for secrets
  // below would pass without proving anything.
  EXPECT_NE(settings.find("login_status"), std::string::npos);
  for (const char* secret :
       {"access-token-value", "refresh-token-value", "sign-token-value", "a password"}) {
    EXPECT_EQ(settings.find(secret), std::string::npos) << secret;
  }
}

TEST_F(LoginTest, ARequestDoesNotReadTheSecretStore) {
  ASSERT_TRUE(Login::saveOauth(sampleRecord(5)));
  // Behind the cache's back the item goes; the record in memory still serves.
  ASSERT_TRUE(platform::keychain::remove(storage_.service(), "login_auth_data").ok());
  // The item was deleted a moment ago, so this answer can come from memory alone.
  const auto record = Login::userOauth();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->signToken, "sign-token-value");
  // A copy: changing it changes nothing stored.
  record->signToken = "changed";
  EXPECT_EQ(Login::userOauth()->signToken, "sign-token-value");
}

TEST_F(LoginTest, ALegacyRecordInTheSettingsMovesIntoTheSecretStore) {
  struct Case {
    const char* name;
    nlohmann::json legacy;
    bool readable;
  };
  // The old record may sit in the settings as archive text or as the parsed JSON object, and both
  // must move. The last two cannot be read as a record.
  const Case cases[] = {
      {"archiveText", sampleRecord(42).archive(), true},
      {"archiveObject", nlohmann::json::parse(sampleRecord(42).archive()), true},
      {"garbage", "not an archive", false},
      {"otherClass", R"({"class":"Other","object":{}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A storage for each case, so an item moved by one case cannot make the next one pass.
    testing::SessionStorage storage;
    storage.defaults().setValue("login_auth_data", c.legacy);
    ASSERT_TRUE(storage.defaults().synchronize());
    // A store that starts now, as at the next start of the application.
    Login::useStorage(storage.defaults(), storage.service());

    const auto record = Login::userOauth();
    EXPECT_EQ(record != nullptr, c.readable);
    // The settings entry goes whether or not it was readable, in memory and in the file on disk.
    // An unreadable one is dropped, not kept for another try, and leaves no item in the secret
    // store.
    EXPECT_FALSE(storage.defaults().contains("login_auth_data"));
    EXPECT_EQ(storage.settingsOnDisk().find("login_auth_data"), std::string::npos);
    const auto item = platform::keychain::read(storage.service(), "login_auth_data");
    EXPECT_EQ(item.ok(), c.readable);
    if (c.readable) {
      EXPECT_EQ(record->refreshExpiresTmp, 42);
      EXPECT_EQ(*OauthModel::unarchive(item.value), *record);
    }
  }
}

TEST_F(LoginTest, IsLoginFollowsTheRefreshExpiry) {
  auto& uac = UACNetManager::sharedInstance();
  // No record: the flag alone.
  EXPECT_FALSE(Login::isLogin());
  Login::doLogin();
  EXPECT_TRUE(Login::isLogin());
  EXPECT_EQ(uac.accessToken(), "");

  // A record whose refresh token has run out: closed, and no token copied.
  ASSERT_TRUE(Login::saveOauth(sampleRecord(currentSecondsTimestamp() - 1)));
  // The flag is still true from doLogin above, so the expired stamp alone closes the session: a
  // record with a stamp overrules the flag.
  EXPECT_FALSE(Login::isLogin());
  EXPECT_EQ(uac.accessToken(), "");
  EXPECT_TRUE(Login::defaults().boolean("login_status").value_or(false));  // storage unchanged

  // A good record: its tokens are copied into the account manager.
  ASSERT_TRUE(Login::saveOauth(sampleRecord(currentSecondsTimestamp() + 60)));
  EXPECT_TRUE(Login::isLogin());
  EXPECT_EQ(uac.accessToken(), "access-token-value");
  EXPECT_EQ(uac.refreshToken(), "refresh-token-value");

  // A record without the stamp: the flag, no copy.
  uac.discardTokens();
  auto unstamped = sampleRecord(0);
  // An absent stamp is not a stamp of 0: zero would count as long expired, while absence hands the
  // decision to the flag.
  unstamped.refreshExpiresTmp.reset();
  ASSERT_TRUE(Login::saveOauth(unstamped));
  Login::defaults().setBoolean("login_status", false);
  EXPECT_FALSE(Login::isLogin());
  // The tokens were discarded before this record was saved, so an empty text here means isLogin
  // copied nothing.
  EXPECT_EQ(uac.accessToken(), "");
}

TEST_F(LoginTest, LogoutForgetsTheRecordAndTheTokensButNotTheName) {
  ASSERT_TRUE(Login::saveOauth(sampleRecord(currentSecondsTimestamp() + 60)));
  Login::doLogin_password("ann@example.com", "");
  // More than a check: this call copies the tokens into the account manager, and without it the
  // next line would find none and the logout would have nothing to clear.
  ASSERT_TRUE(Login::isLogin());
  ASSERT_EQ(UACNetManager::sharedInstance().accessToken(), "access-token-value");

  Login::doLogout();
  EXPECT_FALSE(Login::userOauth());
  EXPECT_FALSE(Login::isLogin());
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), "");
  EXPECT_EQ(UACNetManager::sharedInstance().refreshToken(), "");
  EXPECT_EQ(UACNetManager::sharedInstance().signingCredentials().signToken, "");
  // NotFound in particular is expected, because another error could mean that the store failed to
  // answer while the item was still there.
  EXPECT_EQ(platform::keychain::read(storage_.service(), "login_auth_data").status.error,
            platform::keychain::Error::NotFound);
  EXPECT_EQ(Login::curUsername(), "ann@example.com");
}

TEST_F(LoginTest, AccountNames) {
  auto& d = Login::defaults();
  EXPECT_TRUE(Login::isNewAccount("a"));
  Login::saveUsername("a");
  Login::saveUsername("b");
  Login::saveUsername("a");  // already there: the list stays, the name is set
  EXPECT_EQ(Login::curUsername(), "a");
  // Names keep the order in which they were first saved, so saving a again neither repeats nor
  // moves it.
  EXPECT_EQ(d.list("login_username_array"), (platform::UserDefaults::List{"a", "b"}));
  EXPECT_FALSE(Login::isNewAccount("b"));
  EXPECT_TRUE(Login::isNewAccount("c"));

  // A list holding anything but texts does not count.
  d.setList("login_username_array", {"a", 3});
  EXPECT_TRUE(Login::isNewAccount("a"));
  Login::saveUsername("c");
  // The spoiled list is replaced, not extended: saving c over a and 3 leaves c alone.
  EXPECT_EQ(d.list("login_username_array"), (platform::UserDefaults::List{"c"}));

  Login::saveUsername("d");
  // Takes out the current name and no other: c and d become c.
  Login::clearCurrentUser();
  EXPECT_EQ(d.list("login_username_array"), (platform::UserDefaults::List{"c"}));
  EXPECT_FALSE(Login::curUsername());
  d.setValue("login_username_array", "not a list");
  Login::clearCurrentUser();
  // With a value that is no list there is nothing to filter, so the whole entry is removed.
  EXPECT_FALSE(d.contains("login_username_array"));
  EXPECT_EQ(storage_.settingsOnDisk().find("login_username_array"),
            std::string::npos);  // written out
}

TEST_F(LoginTest, ClearCurrentUserRemovesThePasswordItemAndTheRecord) {
  // Put into the secret store directly, which ties curPassword to the item named login_password.
  ASSERT_TRUE(platform::keychain::add(storage_.service(), "login_password", "pw").ok());
  EXPECT_EQ(Login::curPassword(), "pw");
  ASSERT_TRUE(Login::saveOauth(sampleRecord(9)));
  Login::clearCurrentUser();
  EXPECT_FALSE(Login::curPassword());
  EXPECT_FALSE(Login::userOauth());
}

}  // namespace
}  // namespace camclient::cloud
