// Time from sign-in to a full camera registry against the simulated cloud
// on loopback (HTTPS), and the HTTP requests it takes, for accounts of 4, 50
// and 500 cameras spread over 1, 2 and 4 gateway hosts. A timed harness: it
// prints figures and never fails on speed.
//
// Each configuration starts its own cloud-sim (the tests' fixture, with a
// camera set made here) and runs sign-in + refresh several times; the median
// and the best run are shown. Run it with `make bench` (Release, inside the
// test session).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "Framework/ErrorModel.h"
#include "cloud/Deployment.h"
#include "cloud/Login.h"
#include "cloud/UACNetManager.h"
#include "cloud/registry/CamerasManagerRefresh.h"
#include "fixtures/cloud/CloudSim.h"
#include "fixtures/system/TempDir.h"
#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"
#include "platform/log.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using camclient::cloud::ErrorModel;

constexpr int kRuns = 9;
const char* const kUser = "bench@example.com";
const char* const kPassword = "bench password";

// An account of `cameras` cameras served by `gateways` gateway hosts
// (127.0.0.2 onwards), each camera with a whole configuration.
json cameraSet(int cameras, int gateways) {
  json set = {{"gateways", json::object()}, {"accounts", json::array()}};
  for (int g = 0; g < gateways; ++g)
    set["gateways"]["gw" + std::to_string(g)] = "127.0.0." + std::to_string(g + 2);
  json devices = json::array();
  for (int c = 0; c < cameras; ++c) {
    char id[32];
    std::snprintf(id, sizeof id, "KRC-BENCH-%05d", c);
    devices.push_back(
        {{"deviceId", id},
         {"deviceType", "1"},
         {"conType", c % 7 == 0 ? "1" : "0"},
         {"aliasName", std::string("Camera ") + std::to_string(c)},
         {"gateway", "gw" + std::to_string(c % gateways)},
         {"stunServers", "p2p-1.sim.invalid,p2p-2.sim.invalid,p2p-3.sim.invalid"},
         {"general", {{"deviceMode", "KR-P200"}, {"vendorCode", "KRC"}}},
         {"info",
          {{"base",
            {{"deviceId", id},
             {"onlineStatus", 2},
             {"accessKey", "bench-key"},
             {"fwVersion", "2.1.0"}}},
           {"capability",
            {{"ptz", "1"}, {"qualities", "1:HD,2:SD,3:Smooth"}, {"privLiveStream", "1"}}},
           {"livePolicy", {{"p2p", "1"}, {"upnp", "1"}}},
           {"networkConfig",
            {{"localIp", "192.0.2.10"}, {"localDirectProbeUrl", "https://192.0.2.10/p"}}},
           {"timeConfig", {{"tzName", "Europe/Berlin"}, {"tzValue", "60"}}},
           {"tfcardConfig", {{"status", "2"}}}}}});
  }
  set["accounts"].push_back({{"username", kUser}, {"password", kPassword}, {"devices", devices}});
  return set;
}

// The simulator's requests so far, by path.
std::map<std::string, int> requestsByPath(const fixtures::CloudSim& sim) {
  std::map<std::string, int> counts;
  for (const auto& entry : sim.requests()) ++counts[entry.value("path", "?")];
  return counts;
}

struct Run {
  double signInMs = 0;
  double refreshMs = 0;
  std::map<std::string, int> requests;
};

bool runMain(const std::function<bool()>& done) {
  return platform::mainQueue().runUntil(done, std::chrono::seconds(120));
}

Run signInAndRefresh(const fixtures::CloudSim& sim, int cameras) {
  auto& registry = camclient::model::CamerasManager::sharedInstance();
  camclient::cloud::Login::doLogout();
  registry.clearAccountCameras();
  sim.clearRequests();

  Run r;
  const auto t0 = Clock::now();
  bool signedIn = false;
  std::optional<ErrorModel> signInError;
  camclient::cloud::UACNetManager::sharedInstance().login_password_complete(
      kUser, kPassword, [&](std::optional<ErrorModel> e) {
        signInError = std::move(e);
        signedIn = true;
      });
  if (!runMain([&] { return signedIn; }) || signInError) throw std::runtime_error("sign-in failed");
  camclient::cloud::Login::doLogin_password(kUser, "");
  const auto t1 = Clock::now();

  auto reports = std::make_shared<int>(0);
  auto errors = std::make_shared<int>(0);
  camclient::cloud::fetchCamerasListWithComplete(
      registry, [reports, errors](const std::string&, const std::optional<ErrorModel>& e) {
        ++*reports;
        if (e) ++*errors;
      });
  if (!runMain([&] { return *reports >= cameras + 1; }))
    throw std::runtime_error("the refresh did not finish");
  const auto t2 = Clock::now();
  if (*errors) throw std::runtime_error("the refresh reported errors");
  for (const auto& id : registry.devicesArray()) {
    if (registry.cameraInfomation(id)->state() != camclient::model::DeviceStateReady) {
      throw std::runtime_error("a record is not ready: " + id);
    }
  }

  r.signInMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  r.refreshMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  r.requests = requestsByPath(sim);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  platform::log::setMinimumLevel(platform::log::Level::Warning);
  // The cloud client prints a debug line per request on standard output;
  // the figures keep the real standard output, the debug lines go nowhere.
  std::fflush(stdout);
  std::FILE* figures = fdopen(dup(STDOUT_FILENO), "w");
  if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  if (!figures) figures = stderr;
  fixtures::TempDir dir;
  std::fprintf(figures,
               "sign-in to full registry against cloud-sim over HTTPS on loopback; %d runs each\n",
               kRuns);
  std::fprintf(figures, "%8s %8s %12s %12s %12s %12s %10s %9s  %s\n", "cameras", "gateways",
               "sign-in ms", "refresh ms", "total ms", "best total", "ms/camera", "requests",
               "requests by path");
  for (const int cameras : {4, 50, 500}) {
    for (const int gateways : {1, 2, 4}) {
      std::ofstream(dir.path() / "cameras.json") << cameraSet(cameras, gateways).dump();
      fixtures::CloudSim::Options options;
      options.users = {};  // the camera set brings the account
      options.arguments = {"--cameras", (dir.path() / "cameras.json").string()};
      const fixtures::CloudSim sim(options);
      std::string error;
      const auto deployment = camclient::cloud::loadDeployment(sim.writeDeployment(), error);
      if (!deployment) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      camclient::cloud::installDeployment(*deployment);

      std::vector<double> signIn, refresh, total;
      Run last;
      try {
        signInAndRefresh(sim, cameras);  // warm-up: connections, first use of every class
        for (int i = 0; i < kRuns; ++i) {
          last = signInAndRefresh(sim, cameras);
          signIn.push_back(last.signInMs);
          refresh.push_back(last.refreshMs);
          total.push_back(last.signInMs + last.refreshMs);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%d cameras, %d gateways: %s\n", cameras, gateways, e.what());
        return 1;
      }
      int requests = 0;
      std::string byPath;
      for (const auto& [path, n] : last.requests) {
        requests += n;
        byPath += path + " " + std::to_string(n) + ", ";
      }
      if (!byPath.empty()) byPath.resize(byPath.size() - 2);
      std::fprintf(figures, "%8d %8d %12.1f %12.1f %12.1f %12.1f %10.3f %9d  %s\n", cameras,
                   gateways, median(signIn), median(refresh), median(total),
                   *std::min_element(total.begin(), total.end()), median(refresh) / cameras,
                   requests, byPath.c_str());
      std::fflush(figures);
    }
  }
  camclient::cloud::Login::doLogout();
  return 0;
}
