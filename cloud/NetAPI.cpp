/*
 * Holds the cloud addresses in one shared object guarded by one mutex. The named getters and
 * setters hand a member pointer to get and set, which do the locking, while applyDeployment
 * replaces all the fields in one go. Until a deployment is applied, a field is empty unless its
 * setter has filled it.
 */
#include "cloud/NetAPI.h"

#include "cloud/DeploymentAddresses.h"

namespace camclient::cloud {

NetAPI& NetAPI::sharedInstance() {
  static NetAPI instance;
  return instance;
}

// Gives a copy made under the lock; a reference could be read while another thread changes the
// string.
std::string NetAPI::get(const std::string NetAPI::*field) const {
  std::lock_guard lock(mutex_);
  return this->*field;
}

void NetAPI::set(std::string NetAPI::*field, std::string value) {
  std::lock_guard lock(mutex_);
  this->*field = std::move(value);
}

std::string NetAPI::sdcUrl() const { return get(&NetAPI::sdcUrl_); }
std::string NetAPI::agreementUrl() const { return get(&NetAPI::agreementUrl_); }
std::string NetAPI::privacyUrl() const { return get(&NetAPI::privacyUrl_); }
std::string NetAPI::cloudStorAgreementUrl() const { return get(&NetAPI::cloudStorAgreementUrl_); }
std::string NetAPI::wanIP() const { return get(&NetAPI::wanIP_); }
std::string NetAPI::OldKestrovaAppstoreAddress() const {
  return get(&NetAPI::OldKestrovaAppstoreAddress_);
}
std::string NetAPI::uacUrl() const { return get(&NetAPI::uacUrl_); }
std::string NetAPI::capUrl() const { return get(&NetAPI::capUrl_); }
std::string NetAPI::emcPortalUrl() const { return get(&NetAPI::emcPortalUrl_); }
std::string NetAPI::storePortalUrl() const { return get(&NetAPI::storePortalUrl_); }

void NetAPI::setAgreementUrl(std::string v) { set(&NetAPI::agreementUrl_, std::move(v)); }
void NetAPI::setPrivacyUrl(std::string v) { set(&NetAPI::privacyUrl_, std::move(v)); }
void NetAPI::setCloudStorAgreementUrl(std::string v) {
  set(&NetAPI::cloudStorAgreementUrl_, std::move(v));
}
void NetAPI::setWanIP(std::string v) { set(&NetAPI::wanIP_, std::move(v)); }
void NetAPI::setUacUrl(std::string v) { set(&NetAPI::uacUrl_, std::move(v)); }
void NetAPI::setCapUrl(std::string v) { set(&NetAPI::capUrl_, std::move(v)); }
void NetAPI::setEmcPortalUrl(std::string v) { set(&NetAPI::emcPortalUrl_, std::move(v)); }
void NetAPI::setStorePortalUrl(std::string v) { set(&NetAPI::storePortalUrl_, std::move(v)); }

// Assigns the fields directly because set() would lock the non-recursive mutex a second time.
// Under the single lock no getter runs halfway through the change, but two getter calls in a row
// may fall on either side of it.
void NetAPI::applyDeployment(const Deployment& d) {
  std::lock_guard lock(mutex_);
  sdcUrl_ = d.sdcUrl;
  agreementUrl_ = d.agreementUrl;
  privacyUrl_ = d.privacyUrl;
  cloudStorAgreementUrl_ = d.cloudStorAgreementUrl;
  // Deployment has no value for this field, so one left from earlier is cleared.
  wanIP_.clear();
  OldKestrovaAppstoreAddress_ = d.OldKestrovaAppstoreAddress;
  uacUrl_ = d.uacUrl;
  capUrl_ = d.capUrl;
  emcPortalUrl_ = d.emcPortalUrl;
  storePortalUrl_ = d.storePortalUrl;
}

}  // namespace camclient::cloud
