#pragma once
// Deployment configuration: where the cloud services and the account
// documents live, and optionally one extra certificate authority to trust
// for them. The application's own file is resources/deployment.json; another
// one is chosen with the command-line option "--deployment FILE" or the
// environment variable CAMCLIENT_DEPLOYMENT (the option wins). Tests and the
// test bed reach the simulated cloud this way.
//
// File format: a JSON object with exactly these text members
//   uacUrl, sdcUrl, capUrl, emcPortalUrl, storePortalUrl   service bases, https, ending in "/api"
//   agreementUrl, privacyUrl, cloudStorAgreementUrl,
//   OldKestrovaAppstoreAddress                             https pages
// and optionally "caFile": a PEM file, relative to the deployment file's folder.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "cloud/DeploymentAddresses.h"

namespace camclient::cloud {

// Reads and checks a deployment file. On failure gives none and says why in
// `error` (missing or unknown member, a value that is not an https address,
// a service base not ending in "/api", unreadable file, bad JSON).
std::optional<Deployment> loadDeployment(const std::filesystem::path& file, std::string& error);

// The application's own deployment file.
std::filesystem::path defaultDeploymentPath();

// Which file to load: "--deployment FILE" or "--deployment=FILE" among the
// arguments, else $CAMCLIENT_DEPLOYMENT when set and not empty, else the
// default. `args` are the program's arguments without the program name.
std::filesystem::path chooseDeploymentPath(std::span<const char* const> args);

// Loads the chosen file and makes it the client's configuration: the NetAPI
// built-in addresses and the HTTP client's extra trusted authority. Gives
// false with the reason in `error` when the file cannot be used.
bool installDeployment(std::span<const char* const> args, std::string& error);
void installDeployment(const Deployment& deployment);

}  // namespace camclient::cloud
