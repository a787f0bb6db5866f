#pragma once
// What a deployment file holds: the cloud services' bases, the account
// documents' pages and an optional extra certificate authority. Kept apart
// from the file's loader so that NetAPI can take these values without
// depending on the code that installs them.

#include <filesystem>
#include <optional>
#include <string>

namespace camclient::cloud {

struct Deployment {
  std::string uacUrl;
  std::string sdcUrl;
  std::string capUrl;
  std::string emcPortalUrl;
  std::string storePortalUrl;
  std::string agreementUrl;
  std::string privacyUrl;
  std::string cloudStorAgreementUrl;
  std::string OldKestrovaAppstoreAddress;
  std::optional<std::filesystem::path> caFile;  // absolute once loaded
};

}  // namespace camclient::cloud
