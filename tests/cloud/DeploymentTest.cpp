// The deployment file: loading and checking it, choosing which one, and
// making it the service addresses.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cloud/Deployment.h"
#include "cloud/NetAPI.h"
#include "fixtures/system/ScopedEnv.h"
#include "fixtures/system/TempDir.h"

namespace camclient::cloud {
namespace {

// Writes small JSON files into a temporary folder and runs them through loading, choosing and
// installing. This object is the accepted baseline: tests load it as it is or change a copy, so a
// refusal can be put down to that change. Choosing a path yields just a path, while installing
// from arguments also loads the file and hands its addresses to the shared NetAPI instance.
nlohmann::json validDeployment() {
  return {
      {"uacUrl", "https://uac.test/api"},
      {"sdcUrl", "https://sdc.test/api"},
      {"capUrl", "https://cap.test/api"},
      {"emcPortalUrl", "https://emc.test/api"},
      {"storePortalUrl", "https://store.test/api"},
      {"agreementUrl", "https://docs.test/agreement.htm"},
      {"privacyUrl", "https://docs.test/privacy.htm"},
      {"cloudStorAgreementUrl", "https://docs.test/cloud.htm"},
      {"OldKestrovaAppstoreAddress", "https://store.test/app"},
  };
}

std::filesystem::path write(const fixtures::TempDir& dir, const std::string& name,
                            const std::string& text) {
  const auto path = dir.path() / name;
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned. A failed write is not reported here and shows up later
  // as a failed load.
  std::ofstream(path) << text;
  return path;
}

TEST(Deployment, TheApplicationsOwnFileLoads) {
  std::string error;
  const auto d = loadDeployment(defaultDeploymentPath(), error);
  ASSERT_TRUE(d) << error;
  EXPECT_TRUE(d->uacUrl.ends_with("/api"));
  EXPECT_FALSE(d->caFile);
}

TEST(Deployment, LoadsAllMembersAndResolvesTheCaFile) {
  fixtures::TempDir dir;
  auto j = validDeployment();
  // A relative path is taken from the folder of the deployment file, not from the working
  // directory: certs/ca.pem becomes the temporary folder plus certs/ca.pem.
  j["caFile"] = "certs/ca.pem";
  const auto path = write(dir, "deployment.json", j.dump());
  std::string error;
  const auto d = loadDeployment(path, error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->uacUrl, "https://uac.test/api");
  EXPECT_EQ(d->sdcUrl, "https://sdc.test/api");
  EXPECT_EQ(d->capUrl, "https://cap.test/api");
  EXPECT_EQ(d->emcPortalUrl, "https://emc.test/api");
  EXPECT_EQ(d->storePortalUrl, "https://store.test/api");
  EXPECT_EQ(d->agreementUrl, "https://docs.test/agreement.htm");
  EXPECT_EQ(d->privacyUrl, "https://docs.test/privacy.htm");
  EXPECT_EQ(d->cloudStorAgreementUrl, "https://docs.test/cloud.htm");
  EXPECT_EQ(d->OldKestrovaAppstoreAddress, "https://store.test/app");
  EXPECT_EQ(d->caFile, dir.path() / "certs" / "ca.pem");
}

TEST(Deployment, RefusesUnusableFiles) {
  fixtures::TempDir dir;
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    const char* mentions;
  };
  // Each case makes a single change and names the member that the error text must mention. Member
  // names are case-sensitive: uacURL is added beside an intact uacUrl and is still refused as
  // unknown.
  const Case cases[] = {
      {"missing", [](auto& j) { j.erase("sdcUrl"); }, "sdcUrl"},
      {"notText", [](auto& j) { j["uacUrl"] = 5; }, "uacUrl"},
      {"plainHttp", [](auto& j) { j["uacUrl"] = "http://uac.test/api"; }, "uacUrl"},
      {"noApiSuffix", [](auto& j) { j["capUrl"] = "https://cap.test"; }, "capUrl"},
      {"spaceInUrl", [](auto& j) { j["privacyUrl"] = "https://docs.test/a b"; }, "privacyUrl"},
      {"unknownMember", [](auto& j) { j["uacURL"] = "https://x/api"; }, "uacURL"},
      {"emptyCaFile", [](auto& j) { j["caFile"] = ""; }, "caFile"},
  };
  for (const auto& c : cases) {
    auto j = validDeployment();
    c.change(j);
    // A new text for each case, so a message left by an earlier case cannot satisfy the search
    // below.
    std::string error;
    EXPECT_FALSE(loadDeployment(write(dir, std::string(c.name) + ".json", j.dump()), error))
        << c.name;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(loadDeployment(write(dir, "bad.json", "{nope"), error));
  EXPECT_FALSE(loadDeployment(dir.path() / "absent.json", error));
  // The same error text served the malformed file just before, so finding this name shows that the
  // second failure wrote its own message.
  EXPECT_NE(error.find("absent.json"), std::string::npos);
}

TEST(Deployment, OptionBeatsEnvironmentBeatsDefault) {
  // The variable starts out unset, whatever the test process inherited, because the first
  // expectation needs the default path.
  fixtures::ScopedEnv env("CAMCLIENT_DEPLOYMENT", std::nullopt);
  const char* none[] = {"--other"};
  EXPECT_EQ(chooseDeploymentPath(none), defaultDeploymentPath());
  env.set("");
  // A variable set to an empty text counts as unset.
  EXPECT_EQ(chooseDeploymentPath(none), defaultDeploymentPath());
  env.set("/from/env.json");
  EXPECT_EQ(chooseDeploymentPath(none), "/from/env.json");
  const char* spaced[] = {"--deployment", "/from/option.json"};
  EXPECT_EQ(chooseDeploymentPath(spaced), "/from/option.json");
  const char* joined[] = {"-x", "--deployment=/joined.json"};
  EXPECT_EQ(chooseDeploymentPath(joined), "/joined.json");
  const char* dangling[] = {"--deployment"};
  // An option without a value after it is passed over, and the choice falls to the variable, which
  // still holds /from/env.json from above.
  EXPECT_EQ(chooseDeploymentPath(dangling), "/from/env.json");
}

TEST(Deployment, InstallingMakesItTheBuiltInAddresses) {
  fixtures::TempDir dir;
  const auto path = write(dir, "d.json", validDeployment().dump());
  // The argument array keeps a bare pointer into this string, so the string has to be a named
  // variable that outlives the install call.
  const std::string option = "--deployment=" + path.string();
  const char* args[] = {option.c_str()};
  auto& api = NetAPI::sharedInstance();
  // Set to something first, so that the empty address expected after the install proves it was
  // cleared and not merely never set.
  api.setWanIP("203.0.113.9");
  std::string error;
  ASSERT_TRUE(installDeployment(args, error)) << error;
  EXPECT_EQ(api.uacUrl(), "https://uac.test/api");
  EXPECT_EQ(api.sdcUrl(), "https://sdc.test/api");
  EXPECT_EQ(api.capUrl(), "https://cap.test/api");
  EXPECT_EQ(api.privacyUrl(), "https://docs.test/privacy.htm");
  EXPECT_EQ(api.OldKestrovaAppstoreAddress(), "https://store.test/app");
  EXPECT_EQ(api.wanIP(), "");

  // The start-up answer replaces the others, never the start-up address.
  api.setUacUrl("");
  EXPECT_EQ(api.uacUrl(), "");
  // Emptying one address leaves the others as installed.
  EXPECT_EQ(api.sdcUrl(), "https://sdc.test/api");
}

}  // namespace
}  // namespace camclient::cloud
