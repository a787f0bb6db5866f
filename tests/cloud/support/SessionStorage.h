#pragma once
// A private session store for one test: settings in a temporary file and a
// secret-store service of the test's own (so tests running at once in one
// keyring never meet), removed afterwards. The account manager starts each
// test without tokens.

#include <memory>
#include <string>

#include "fixtures/system/TempDir.h"
#include "platform/user_defaults.h"

namespace camclient::cloud::testing {

class SessionStorage {
 public:
  SessionStorage();
  ~SessionStorage();
  SessionStorage(const SessionStorage&) = delete;
  SessionStorage& operator=(const SessionStorage&) = delete;

  platform::UserDefaults& defaults() { return *defaults_; }
  const std::string& service() const { return service_; }
  const std::filesystem::path& settingsFile() const { return defaults_->file(); }
  // The settings file as written to disk ("" when there is none yet).
  std::string settingsOnDisk() const;

 private:
  fixtures::TempDir dir_;
  std::unique_ptr<platform::UserDefaults> defaults_;
  std::string service_;
};

}  // namespace camclient::cloud::testing
