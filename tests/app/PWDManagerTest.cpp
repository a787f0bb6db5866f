// Remembered passwords in the real secret store of the test session.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/PWDManager.h"
#include "cloud/Login.h"
#include "platform/crypto.h"
#include "platform/keychain.h"
#include "platform/log.h"

using camclient::app::PWDManager;
namespace keychain = platform::keychain;

namespace {

// Eight random bytes give sixteen hex digits, enough to keep names from colliding between test
// runs that share a keyring.
std::string randomText() { return platform::crypto::toHex(platform::crypto::randomBytes(8)); }

// Services of the test's own: tests run at once against one keyring.
class PWDManagerTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test gets its own pair of
  // service names.
  PWDManager manager{"camclient-test-pwd-" + randomText()};
  void TearDown() override {
    // Runs after a failed assertion too, so entries do not pile up in a keyring that outlives the
    // test process.
    for (const auto& service : {manager.serviceName(), manager.phoneNumServiceKey()}) {
      for (const auto& account : keychain::accounts(service).value)
        keychain::remove(service, account);
    }
  }
};

TEST_F(PWDManagerTest, EmailAndPhoneAccountsAreKeptApart) {
  EXPECT_EQ(manager.phoneNumServiceKey(), manager.serviceName() + "PHONE");
  // The same account name is used for both kinds on purpose: only the service name then separates
  // the two entries.
  ASSERT_TRUE(manager.savePasswordWithAccount_password("ana@example.com", "mail-pw"));
  ASSERT_TRUE(manager.savePasswordWithPhoneNum_password("ana@example.com", "phone-pw"));
  EXPECT_EQ(manager.getPasswordWithAccount("ana@example.com"), "mail-pw");
  EXPECT_EQ(manager.getPasswordWithPhoneNum("ana@example.com"), "phone-pw");

  // Saving again for an existing account replaces its password instead of failing or adding a
  // second entry.
  ASSERT_TRUE(manager.savePasswordWithAccount_password("ana@example.com", "replaced"));
  EXPECT_EQ(manager.getPasswordWithAccount("ana@example.com"), "replaced");
  EXPECT_EQ(manager.getPasswordWithAccount("bob@example.com"), std::nullopt);

  ASSERT_TRUE(manager.removePasswordWithAccount("ana@example.com"));
  EXPECT_EQ(manager.getPasswordWithAccount("ana@example.com"), std::nullopt);
  EXPECT_EQ(manager.getPasswordWithPhoneNum("ana@example.com"), "phone-pw");
  // Removing an entry that is already gone is reported as NotFound and not as success, so a caller
  // that may remove twice has to expect that error.
  EXPECT_EQ(manager.removePasswordWithAccount("ana@example.com").error, keychain::Error::NotFound);
}

TEST_F(PWDManagerTest, RemoveAllRemovesBothKindsAndLogsNoSecret) {
  std::mutex mutex;
  std::string logged;
  // Lowered to Debug so that detailed messages reach the sink and are searched for secrets as
  // well.
  platform::log::setMinimumLevel(platform::log::Level::Debug);
  // The sink refers to the local mutex and string, so it has to be replaced before they go out of
  // scope. The lock keeps the text whole if messages come from several threads.
  platform::log::setSink([&](platform::log::Level, std::string_view, std::string_view message) {
    std::lock_guard lock(mutex);
    logged.append(message).append("\n");
  });
  // The three passwords share the prefix "secret-", so one search of the log covers them all.
  ASSERT_TRUE(manager.savePasswordWithAccount_password("a@example.com", "secret-A-7f3c"));
  ASSERT_TRUE(manager.savePasswordWithAccount_password("b@example.com", "secret-B-7f3c"));
  ASSERT_TRUE(manager.savePasswordWithPhoneNum_password("+15550100", "secret-P-7f3c"));
  manager.removeAll();
  // Restored before the checks, so the lookups below add nothing to the captured text.
  platform::log::setSink(platform::log::standardErrorSink());
  platform::log::setMinimumLevel(platform::log::Level::Info);

  EXPECT_EQ(manager.getPasswordWithAccount("a@example.com"), std::nullopt);
  EXPECT_EQ(manager.getPasswordWithAccount("b@example.com"), std::nullopt);
  EXPECT_EQ(manager.getPasswordWithPhoneNum("+15550100"), std::nullopt);
  EXPECT_NE(logged.find("a@example.com"), std::string::npos) << "the accounts found are logged";
  EXPECT_EQ(logged.find("secret-"), std::string::npos) << logged;
}

// The application's manager clears remembered passwords only: the session's
// token record lives under the application's other service and stays.
TEST(PWDManagerShared, RemoveAllKeepsTheSessionItems) {
  PWDManager& shared = PWDManager::Manager();
  EXPECT_EQ(&shared, &PWDManager::Manager());
  const std::string service(camclient::cloud::kKeychainService);
  // removeAll works on the manager's own services; this difference in names is what keeps the
  // session record out of its reach.
  EXPECT_NE(shared.serviceName(), service);
  // This service belongs to the application and not to the test, so the random suffix keeps the
  // item from overwriting an existing one.
  const std::string sessionItem = "login_auth_data-" + randomText();
  ASSERT_TRUE(keychain::save(service, sessionItem, "token record"));
  ASSERT_TRUE(shared.savePasswordWithAccount_password("ana@example.com", "pw"));
  ASSERT_TRUE(shared.savePasswordWithPhoneNum_password("15550100", "pw"));
  shared.removeAll();
  EXPECT_EQ(shared.getPasswordWithAccount("ana@example.com"), std::nullopt);
  EXPECT_EQ(shared.getPasswordWithPhoneNum("15550100"), std::nullopt);
  EXPECT_EQ(keychain::read(service, sessionItem).value, "token record");
  // No fixture cleans up here, so the item has to be removed by hand.
  keychain::remove(service, sessionItem);
}

}  // namespace
