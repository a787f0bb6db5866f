#pragma once
// The base addresses of the cloud services (by role) and of the account
// documents. The built-in values come from the deployment file (see
// Deployment.h); the start-up answer replaces all of them but the start-up
// service's own address, `sdcUrl`, which only a deployment sets.
//
// Every service base ends in "/api": a request path such as "v1/signin" is
// sent to base + "/" + path.
//
// Reads and writes may come from any thread (requests are built on
// background queues too); each is guarded.

#include <mutex>
#include <string>

namespace camclient::cloud {

struct Deployment;

class NetAPI {
 public:
  static NetAPI& sharedInstance();

  std::string sdcUrl() const;
  std::string agreementUrl() const;
  std::string privacyUrl() const;
  std::string cloudStorAgreementUrl() const;
  std::string wanIP() const;
  std::string OldKestrovaAppstoreAddress() const;
  std::string uacUrl() const;
  std::string capUrl() const;
  std::string emcPortalUrl() const;
  std::string storePortalUrl() const;

  void setAgreementUrl(std::string value);
  void setPrivacyUrl(std::string value);
  void setCloudStorAgreementUrl(std::string value);
  void setWanIP(std::string value);
  void setUacUrl(std::string value);
  void setCapUrl(std::string value);
  void setEmcPortalUrl(std::string value);
  void setStorePortalUrl(std::string value);

  // Makes the deployment's addresses the built-in values (all fields,
  // `sdcUrl` included; `wanIP` starts empty).
  void applyDeployment(const Deployment& deployment);

 private:
  NetAPI() = default;

  std::string get(const std::string NetAPI::*field) const;
  void set(std::string NetAPI::*field, std::string value);

  mutable std::mutex mutex_;
  std::string sdcUrl_;
  std::string agreementUrl_;
  std::string privacyUrl_;
  std::string cloudStorAgreementUrl_;
  std::string wanIP_;
  std::string OldKestrovaAppstoreAddress_;
  std::string uacUrl_;
  std::string capUrl_;
  std::string emcPortalUrl_;
  std::string storePortalUrl_;
};

}  // namespace camclient::cloud
