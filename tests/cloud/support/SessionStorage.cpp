/*
 * Points the shared login storage at a temporary settings file and a randomly named keychain
 * service while the object lives, then back at the standard ones.
 */
#include "cloud/support/SessionStorage.h"

#include <fstream>

#include "cloud/Login.h"
#include "cloud/TokenRecordStore.h"
#include "cloud/UACNetManager.h"
#include "platform/crypto.h"
#include "platform/keychain.h"

namespace camclient::cloud::testing {

SessionStorage::SessionStorage()
    : defaults_(std::make_unique<platform::UserDefaults>(dir_.path() / "defaults.json")),
      service_("camclient-test-" + platform::crypto::toHex(platform::crypto::randomBytes(8))) {
  Login::useStorage(*defaults_, service_);
  UACNetManager::sharedInstance().discardTokens();
}

SessionStorage::~SessionStorage() {
  // The secrets are kept under the service name, not in the temporary folder, so they need
  // removing by hand.
  for (const char* item : {"login_auth_data", "login_password"})
    platform::keychain::remove(service_, item);
  // Leave the manager pointing at a store that outlives this one.
  Login::useStorage(platform::UserDefaults::standard(), std::string(kKeychainService));
}

std::string SessionStorage::settingsOnDisk() const {
  // A file that cannot be opened yields no characters, so the result is empty.
  std::ifstream in(defaults_->file());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace camclient::cloud::testing
