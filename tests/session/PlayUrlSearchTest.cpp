// The play-URL search: local URL for a camera on this network, UPnP URL,
// the relay step, and its failures, against the simulated cloud and a
// simulated camera serving its LAN probe.
#include <gtest/gtest.h>

#include <future>

#include "cloud/NetAPI.h"
#include "session/KRGetPlayUrlManager.h"
#include "session/support/SessionTestBed.h"

namespace sessiontest {
namespace {

using camclient::session::KRGetPlayUrlManager;

// Checks which play URL a search hands back for four cameras that differ in public address, UPnP
// and online state. The fixture's tests go through search(), which starts one call on a new
// manager, runs the main queue until a callback fires or the time is over, and returns what was
// reported. The manager stays reachable afterwards, so a search that never reports can still be
// inspected. The last test calls the URL and port helpers without a manager.
const std::string kHome = "SESS-000031-HOMEA";   // same public address, answers its probe
const std::string kAway = "SESS-000032-AWAYA";   // another public address, UPnP
const std::string kRelay = "SESS-000033-RELAY";  // another public address, no UPnP
const std::string kGone = "SESS-000034-GONEA";   // offline
const std::string kClientWan = "198.51.100.20";

class PlayUrlSearchTest : public SessionTestBed {
 protected:
  PlayUrlSearchTest()
      : SessionTestBed(
            {{.did = kHome, .cloudKey = "ak-home"},
             {.did = kAway,
              .cloudKey = "ak-away",
              .simulated = false,
              .upnp = true,
              .wanIp = "203.0.113.9"},
             {.did = kRelay, .cloudKey = "ak-relay", .simulated = false, .wanIp = "203.0.113.9"},
             {.did = kGone, .onlineStatus = 1, .cloudKey = "ak-gone", .simulated = false}}) {}
  void SetUp() override {
    SessionTestBed::SetUp();
    camclient::cloud::NetAPI::sharedInstance().setWanIP(kClientWan);
  }

  // done stays false when the time ran out, which tells a silent search from a failed one. A
  // success leaves failure at 0; a failure leaves url empty and kind at 0.
  struct Result {
    bool done = false;
    std::string url;
    int kind = 0;
    int failure = 0;
  };
  // Runs a search and the main queue until it reports or `wait` is over.
  Result search(const std::function<void(KRGetPlayUrlManager&, KRGetPlayUrlManager::Success,
                                         KRGetPlayUrlManager::Failure)>& start,
                std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    // Shared ownership lets the callbacks outlive this call: after a timeout, a late report still
    // writes into a live object and not into a dead stack frame.
    auto result = std::make_shared<Result>();
    auto mutex = std::make_shared<std::mutex>();
    auto manager = std::make_shared<KRGetPlayUrlManager>();
    start(
        *manager,
        [result, mutex](const std::string& url, int kind) {
          std::lock_guard lock(*mutex);
          *result = {true, url, kind, 0};
        },
        [result, mutex](int code) {
          std::lock_guard lock(*mutex);
          *result = {true, "", 0, code};
        });
    waitFor(
        [&] {
          // Taken anew for each check; holding the lock across the whole wait would block the
          // callback that sets done.
          std::lock_guard lock(*mutex);
          return result->done;
        },
        wait);
    // Keeps the manager alive past the return, so a test can read its port or reset it. The next
    // search replaces it.
    lastManager_ = manager;
    std::lock_guard lock(*mutex);
    return *result;
  }
  std::shared_ptr<KRGetPlayUrlManager> lastManager_;
};

TEST_F(PlayUrlSearchTest, FindsTheLocalThenUpnpUrlAndFailsAsItShould) {
  // Turns a camera ID into a start function for search(). The ID is captured by value because the
  // returned lambda runs after plain() has returned.
  const auto plain = [](const std::string& id) {
    return [id](KRGetPlayUrlManager& m, auto ok, auto failed) {
      m.getPlayUrlWithCameraID(id, ok, failed);
    };
  };
  const Result home = search(plain(kHome));
  ASSERT_TRUE(home.done);
  EXPECT_EQ(home.kind, KRGetPlayUrlManager::PlayUrlLocal);
  EXPECT_EQ(home.url, "rtsp://192.0.2.10:554/live/" + kHome + "/2")
      << "the default quality is the second";
  // The URL alone would not show that the camera was asked; its accepted probe does.
  EXPECT_TRUE(camera(kHome).waitForEvent("probe", 1000, {{"accepted", true}}));

  const Result away = search(plain(kAway));
  ASSERT_TRUE(away.done);
  EXPECT_EQ(away.kind, KRGetPlayUrlManager::PlayUrlUpnp);
  EXPECT_EQ(away.url, "rtsp://198.51.100.10:10554/live/" + kAway + "/2");

  const Result gone = search(plain(kGone));
  EXPECT_EQ(gone.failure, KRGetPlayUrlManager::PlayUrlNotOnline);

  // The relay object sets nothing up, so the relay step never reports; it
  // has taken a local port for the relay.
  const Result relay = search(plain(kRelay), std::chrono::seconds(3));
  EXPECT_FALSE(relay.done);
  // These checks must come before the next search, which would put another manager in
  // lastManager_.
  EXPECT_GT(lastManager_->localPort(), 0);
  EXPECT_EQ(lastManager_->channelNum(), -1);
  lastManager_->reset();
  EXPECT_TRUE(waitFor([&] { return lastManager_->needToQiut(); }));

  // Added only now, so that the searches above run without it. kAway gave a UPnP URL before, so
  // its failure below comes from this fault.
  sim_.addFault({{"path", "v1/live-sec-token"},
                 {"onCall", 1},
                 {"times", 3},
                 {"code", 4100},
                 {"message", "busy"}});
  const Result failed = search(plain(kAway));
  EXPECT_EQ(failed.failure, KRGetPlayUrlManager::PlayUrlCloudFailed);
}

TEST_F(PlayUrlSearchTest, ChangeOfResolutionAsksForOneKind) {
  // search() makes a new manager that has not been through the relay step, so the URL carries port
  // 0. The quality "1" replaces the default and ends the path.
  const Result relay = search([](KRGetPlayUrlManager& m, auto ok, auto failed) {
    m.changeResolutionWithCameraID(kRelay, "1", KRGetPlayUrlManager::PlayUrlRelay, ok, failed);
  });
  ASSERT_TRUE(relay.done);
  EXPECT_EQ(relay.kind, KRGetPlayUrlManager::PlayUrlRelay);
  EXPECT_EQ(relay.url, "rtsp://127.0.0.1:0/live/" + kRelay + "/1") << "no relay port taken yet";
  const Result upnp = search([](KRGetPlayUrlManager& m, auto ok, auto failed) {
    m.changeResolutionWithCameraID(kAway, "1", KRGetPlayUrlManager::PlayUrlUpnp, ok, failed);
  });
  EXPECT_EQ(upnp.url, "rtsp://198.51.100.10:10554/live/" + kAway + "/1");
  const Result local = search([](KRGetPlayUrlManager& m, auto ok, auto failed) {
    m.changeResolutionWithCameraID(kHome, "1", KRGetPlayUrlManager::PlayUrlLocal, ok, failed);
  });
  EXPECT_EQ(local.url, "rtsp://192.0.2.10:554/live/" + kHome + "/1");
}

TEST(PlayUrlRules, RelayUrlAndFreePort) {
  struct Case {
    const char* url;
    const char* relayed;
  };
  const Case cases[] = {
      {"rtsp://192.0.2.10:554/live/CAM/2", "rtsp://127.0.0.1:5000/live/CAM/2"},
      {"rtsp://user@host/live/x", "rtsp://127.0.0.1:5000/live/x"},
      {"rtsp://192.0.2.10:554/stream/CAM", "rtsp://192.0.2.10:554/stream/CAM"},
      {"no scheme/live/x", "no scheme/live/x"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KRGetPlayUrlManager::relayPlayUrl(c.url, 5000), c.relayed) << c.url;
  const int port = KRGetPlayUrlManager::freeLocalTcpPort();
  EXPECT_GT(port, 0);
  EXPECT_LT(port, 65536);
}

}  // namespace
}  // namespace sessiontest
