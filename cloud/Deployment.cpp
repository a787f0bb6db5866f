/*
 * Turns the program's arguments into the addresses and the extra authority the client works with.
 * A path is chosen first, then the file is parsed and checked in full against a table of members,
 * and the result goes to NetAPI and the shared HTTP client last. Each failure returns before that
 * last step, so a refused file leaves the configuration in use as it was.
 */
#include "cloud/Deployment.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "cloud/NetAPI.h"
#include "platform/http.h"

#ifndef CAMCLIENT_DEFAULT_DEPLOYMENT
#error "the build defines CAMCLIENT_DEFAULT_DEPLOYMENT (the path of resources/deployment.json)"
#endif

namespace camclient::cloud {
namespace {

struct Member {
  const char* key;
  std::string Deployment::*field;
  bool serviceBase;  // must end in "/api"
};

// One table drives both the check for unknown members and the reading of required ones. A new text
// address needs a row here, or files that carry it are refused. caFile stays out because it is
// optional and becomes a path.
constexpr Member kMembers[] = {
    {"uacUrl", &Deployment::uacUrl, true},
    {"sdcUrl", &Deployment::sdcUrl, true},
    {"capUrl", &Deployment::capUrl, true},
    {"emcPortalUrl", &Deployment::emcPortalUrl, true},
    {"storePortalUrl", &Deployment::storePortalUrl, true},
    {"agreementUrl", &Deployment::agreementUrl, false},
    {"privacyUrl", &Deployment::privacyUrl, false},
    {"cloudStorAgreementUrl", &Deployment::cloudStorAgreementUrl, false},
    {"OldKestrovaAppstoreAddress", &Deployment::OldKestrovaAppstoreAddress, false},
};

// The scheme must be in lower case with something after it; a space, control character or
// non-ASCII byte anywhere refuses the address.
bool isHttpsAddress(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme) || url.size() == kScheme.size()) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

}  // namespace

std::optional<Deployment> loadDeployment(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read the deployment file " + file.string();
    return std::nullopt;
  }
  // With exceptions off, bad JSON yields a discarded value, which is not an object, so the next
  // test covers both cases.
  const auto json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) {
    error = file.string() + " is not a JSON object";
    return std::nullopt;
  }
  // Checking the names first reports a misspelled "caFile", which would otherwise pass unnoticed
  // because that member is optional.
  for (const auto& [key, value] : json.items()) {
    bool known = key == "caFile";
    for (const auto& m : kMembers) known = known || key == m.key;
    if (!known) {
      error = file.string() + ": unknown member \"" + key + "\"";
      return std::nullopt;
    }
  }
  Deployment d;
  for (const auto& m : kMembers) {
    const auto it = json.find(m.key);
    if (it == json.end() || !it->is_string()) {
      error = file.string() + ": \"" + m.key + "\" is missing or not a text";
      return std::nullopt;
    }
    const auto& url = it->get_ref<const std::string&>();
    // A base ending in "/api/" is refused too: NetManager puts its own "/" between base and path.
    if (!isHttpsAddress(url) || (m.serviceBase && !url.ends_with("/api"))) {
      error = file.string() + ": \"" + m.key + "\" must be an https address" +
              (m.serviceBase ? " ending in \"/api\"" : "");
      return std::nullopt;
    }
    d.*(m.field) = url;
  }
  if (const auto ca = json.find("caFile"); ca != json.end()) {
    if (!ca->is_string() || ca->get_ref<const std::string&>().empty()) {
      error = file.string() + ": \"caFile\" must be a file name";
      return std::nullopt;
    }
    std::filesystem::path path = ca->get<std::string>();
    // For /opt/conf/d.json, "../ca.pem" becomes /opt/ca.pem whatever the working directory. The
    // path is normalised as text only, without looking at the file.
    if (path.is_relative()) path = std::filesystem::absolute(file).parent_path() / path;
    d.caFile = path.lexically_normal();
  }
  return d;
}

std::filesystem::path defaultDeploymentPath() { return CAMCLIENT_DEFAULT_DEPLOYMENT; }

std::filesystem::path chooseDeploymentPath(std::span<const char* const> args) {
  constexpr std::string_view kOption = "--deployment";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i] ? args[i] : "";
    if (arg == kOption && i + 1 < args.size() && args[i + 1]) return args[i + 1];
    // The size test must come before the index to keep it inside the view; "--deployments" matches
    // neither form.
    if (arg.starts_with(kOption) && arg.size() > kOption.size() && arg[kOption.size()] == '=') {
      return std::string(arg.substr(kOption.size() + 1));
    }
  }
  if (const char* env = std::getenv("CAMCLIENT_DEPLOYMENT"); env && *env) return env;
  return defaultDeploymentPath();
}

bool installDeployment(std::span<const char* const> args, std::string& error) {
  const auto deployment = loadDeployment(chooseDeploymentPath(args), error);
  if (!deployment) return false;
  installDeployment(*deployment);
  return true;
}

void installDeployment(const Deployment& deployment) {
  NetAPI::sharedInstance().applyDeployment(deployment);
  // The deployment decides whom to trust besides the system's authorities.
  platform::HttpClient::shared().setExtraCaFile(
      deployment.caFile.value_or(std::filesystem::path()));
}

}  // namespace camclient::cloud
