// The connection manager end to end: the registry filled from the simulated
// cloud, cameras played by camera-sim behind the test-bed P2P servers, the
// client's own facade, SDK and observers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/notification_center.h"
#include "sdk/device/APP_Heads.h"
#include "session/support/SessionTestBed.h"

namespace sessiontest {
namespace {

using camclient::session::CameraConnectionStatusConnected;
using camclient::session::CameraConnectionStatusDisconnected;
using camclient::session::CameraConnectionStatusFailed;
using camclient::session::CameraConnectionStatusNone;
using camclient::session::CameraConnectionStatusNotConnected;
using camclient::session::CameraConnectionStatusOffline;
using camclient::session::ObserverOwner;
using camclient::session::ReconnectPolicy;

// These ids must be ones the test bed puts into the registry. An id without a record reads as
// CameraConnectionStatusNone, so a renamed camera makes the status checks fail.
const std::string kOne = "SESS-000001-AAAAA";
const std::string kFour = "SESS-000004-DDDDD";
const std::string kOffline = "SESS-000005-EEEEE";
const std::string kSleeping = "SESS-000006-FFFFF";
const std::string kBell = "SESS-000007-GGGGG";

// What one observer (as a live player would be) received: per camera, the
// message types and the picture sizes of its video packets.
struct Recorder {
  // Guards the three maps below, which the callbacks fill while a test polls them. The counter
  // calls is atomic and is read without the lock.
  std::mutex mutex;
  std::map<std::string, std::vector<uint32_t>> messages;
  // A set folds repeated sizes into one entry, so a camera that received only its own pictures
  // ends with exactly one pair. A single stray packet from another camera adds a second pair and
  // stays visible.
  std::map<std::string, std::set<std::pair<int, int>>> pictureSizes;
  std::map<std::string, int> packets;
  // Counts messages and packets of all cameras together. Tests sample it, pause and compare, so
  // one late callback of either kind is enough to fail them.
  std::atomic<int> calls{0};

  void message(const char* did, uint32_t type, const uint8_t*, uint32_t) {
    calls.fetch_add(1);
    std::lock_guard lock(mutex);
    messages[did].push_back(type);
  }
  void packet(const char* did, const uint8_t* data, uint32_t size) {
    // Counted before the size check, so a packet too short for its head still shows up as a call.
    calls.fetch_add(1);
    tagAVHead head{};
    // ASSERT_GE returns from packet() only: the failure is recorded and the memcpy below is
    // skipped, but the test itself goes on.
    ASSERT_GE(size, sizeof head);
    // Copied into a local head because the bytes in data carry no promise of alignment for a
    // tagAVHead.
    std::memcpy(&head, data, sizeof head);
    std::lock_guard lock(mutex);
    packets[did] += 1;
    // Packets with another codec id still count in packets, but their video fields are not read,
    // so they cannot add a false picture size.
    if (head.nCodecID == 2)
      pictureSizes[did].insert({head.stParam.video.nWidth, head.stParam.video.nHeight});
  }
  // Looking up an unknown camera inserts it with a count of 0. Do not call this for kOffline
  // before the packets.count(kOffline) check in the first test: the inserted entry alone would
  // make that check fail.
  int packetsOf(const std::string& did) {
    std::lock_guard lock(mutex);
    return packets[did];
  }
  // Takes the non-recursive mutex itself, so it must not be called by a thread that already holds
  // it.
  bool hasMessage(const std::string& did, uint32_t type) {
    std::lock_guard lock(mutex);
    const auto& list = messages[did];
    return std::find(list.begin(), list.end(), type) != list.end();
  }
};

// Both blocks hold a copy of the shared_ptr, so the recorder outlives its last callback even if
// the test has left scope. They capture nothing of the owner: holding it here would keep it alive
// and defeat the test in which the owner goes away.
void observe(const ObserverOwner& owner, const std::shared_ptr<Recorder>& recorder) {
  camclient::session::KRConnectionManager::shareInstance().addMsgObserver(
      owner, [recorder](const char* did, uint32_t type, const uint8_t* msg, uint32_t size,
                        const char*, uint32_t) { recorder->message(did, type, msg, size); });
  camclient::session::KRConnectionManager::shareInstance().addAVObserver(
      owner, [recorder](const char* did, const uint8_t* data, uint32_t size) {
        recorder->packet(did, data, size);
      });
}

class ConnectionManagerTest : public SessionTestBed {
 protected:
  // loadCameras() has to run first, as it creates the records. Each status is checked just before
  // that camera's own connect, so connecting an earlier camera must not have touched the records
  // still waiting.
  void loadAndConnectAll() {
    manager().loadCameras();
    for (const auto& planned : testCameras()) {
      EXPECT_EQ(manager().statusForCamera(planned.did), CameraConnectionStatusNotConnected)
          << planned.did;
      manager().connectWithCameraID(planned.did);
    }
  }
  // Only these cameras have a camera-sim behind them, so only they can be expected to reach the
  // connected state or to leave events in a transcript.
  std::vector<std::string> simulated() const {
    std::vector<std::string> ids;
    for (const auto& planned : testCameras()) {
      if (planned.simulated) ids.push_back(planned.did);
    }
    return ids;
  }
};

// Runs the whole path in one go: records, connects, stream starts, packets, removal of the
// observer. The steps build on each other, as stream requests are dropped until a camera is
// connected.
TEST_F(ConnectionManagerTest, FourCamerasConnectAndObserversGetEachCamerasOwnData) {
  auto recorder = std::make_shared<Recorder>();
  // The value is never read; what matters is the identity and lifetime of the object the
  // shared_ptr owns.
  auto owner = std::make_shared<int>(1);
  observe(owner, recorder);
  std::atomic<int> onlineUpdates{0};
  const auto token = platform::NotificationCenter::defaultCenter().addObserver(
      camclient::session::kShouldUpdateOnlineStatusKey,
      [&](const platform::Notification&) { onlineUpdates++; });

  loadAndConnectAll();
  for (const auto& did : simulated()) {
    EXPECT_TRUE(waitForStatus(did, CameraConnectionStatusConnected)) << did << "\n"
                                                                     << transcripts();
  }
  // The cameras that cannot connect are looked at after the waits for the others. Each ends in a
  // state of its own, so that offline, failed and never tried stay apart.
  EXPECT_EQ(manager().statusForCamera(kOffline), CameraConnectionStatusOffline);
  EXPECT_EQ(manager().statusForCamera(kSleeping), CameraConnectionStatusFailed);
  EXPECT_EQ(manager().statusForCamera(kBell), CameraConnectionStatusNotConnected)
      << "a doorbell is not connected";
  // With automatic reconnection off as well, no later retry can connect the doorbell that the
  // explicit call passed over.
  EXPECT_FALSE(manager().modelFoeCameraID(kBell)->autoReconnectEnable);
  // None means there is no record at all, while NotConnected is a record that has no connection
  // yet.
  EXPECT_EQ(manager().statusForCamera("NO-SUCH-CAMERA"), CameraConnectionStatusNone);
  manager().connectWithCameraID("NO-SUCH-CAMERA");  // nothing to connect
  EXPECT_GT(onlineUpdates.load(), 0);
  // The camera without private stream was found on the LAN through its probe.
  EXPECT_TRUE(manager().modelFoeCameraID(kFour)->isInLAN);
  EXPECT_NE(manager().modelFoeCameraID(kFour)->playUrl.find("/live/" + kFour + "/"),
            std::string::npos);

  // The empty resolution is deliberate: the payload check below expects it to become 5, sent as
  // the little-endian bytes 05 00 00 00.
  for (const auto& did : simulated()) manager().playPrivateStreamWithCameraID_resution(did, "");
  // The check that packets has no entry for kOffline, further down, proves that this request had
  // no effect.
  manager().playPrivateStreamWithCameraID_resution(kOffline, "1");  // dropped: not connected
  for (const auto& did : simulated()) {
    EXPECT_TRUE(waitFor([&] { return recorder->packetsOf(did) >= 10; })) << did;
    EXPECT_TRUE(recorder->hasMessage(did, 257)) << did;
    EXPECT_TRUE(waitFor([&] { return manager().modelFoeCameraID(did)->isPlaying; })) << did;
    // Taken from the camera's own record of events, so it shows what arrived there and not merely
    // what the client meant to send.
    const auto start = camera(did).waitForEvent("command", 5000, {{"code", 256}});
    ASSERT_TRUE(start);
    EXPECT_EQ((*start)["payload"], "05000000") << "no resolution given: 5";
  }
  {
    // The maps are read directly because packetsOf() would lock the same mutex again and would
    // also insert an entry for each camera asked about.
    std::lock_guard lock(recorder->mutex);
    for (const auto& planned : testCameras()) {
      if (!planned.simulated) continue;
      EXPECT_EQ(recorder->pictureSizes[planned.did],
                (std::set<std::pair<int, int>>{{planned.width, planned.height}}))
          << "packets of " << planned.did << " carry another camera's pictures";
    }
    EXPECT_EQ(recorder->packets.count(kOffline), 0u);
  }

  // An observer removed while packets flow is never called afterwards.
  manager().removeDataCallBack(owner);
  // Sampled once removeDataCallBack() has returned. A callback still running on another thread at
  // this point would raise the counter and fail the comparison, so removal has to be complete on
  // return.
  const int after = recorder->calls.load();
  // The predicate never holds, so waitFor uses up its whole timeout and serves as a pause. The
  // cameras are still streaming meanwhile, which gives a leftover observer the chance to show
  // itself.
  waitFor([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(recorder->calls.load(), after);
  // The notification block refers to the local onlineUpdates, so it must be gone before the test
  // returns.
  platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// The counterpart of explicit removal: nobody calls removeDataCallBack(), and the end of the
// owner's life alone has to silence both observers.
TEST_F(ConnectionManagerTest, ObserverWhoseOwnerIsGoneReceivesNothing) {
  auto recorder = std::make_shared<Recorder>();
  auto owner = std::make_shared<int>(2);
  observe(owner, recorder);
  manager().loadCameras();
  manager().connectWithCameraID(kOne);
  ASSERT_TRUE(waitForStatus(kOne, CameraConnectionStatusConnected)) << transcripts();
  manager().playPrivateStreamWithCameraID_resution(kOne, "1");
  ASSERT_TRUE(waitFor([&] { return recorder->packetsOf(kOne) >= 5; }));
  // This drops the test's only reference. The owner dies here only if the manager keeps no strong
  // reference to it, which is what the unchanged counter then shows.
  owner.reset();
  const int after = recorder->calls.load();
  waitFor([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(recorder->calls.load(), after);
}

// Clean() is called in the middle of streaming, when callbacks, records and connections are all in
// use, and the result is checked from the client and from the cameras.
TEST_F(ConnectionManagerTest, SignOutFreesEveryRecordAndObserver) {
  auto recorder = std::make_shared<Recorder>();
  auto owner = std::make_shared<int>(3);
  observe(owner, recorder);
  loadAndConnectAll();
  for (const auto& did : simulated())
    ASSERT_TRUE(waitForStatus(did, CameraConnectionStatusConnected)) << did;
  for (const auto& did : simulated()) manager().playPrivateStreamWithCameraID_resution(did, "1");
  // Packets from one camera are enough to know that the observer is in use when sign-out begins.
  ASSERT_TRUE(waitFor([&] { return recorder->packetsOf(kOne) >= 5; }));

  manager().Clean();
  EXPECT_TRUE(manager().cameraList().empty());
  for (const auto& planned : testCameras())
    EXPECT_EQ(manager().statusForCamera(planned.did), CameraConnectionStatusNone);
  const int after = recorder->calls.load();
  // Before Clean() there are at least three references: the local one and one in each of the two
  // blocks. A count of 1 means that both blocks were destroyed, not just disabled.
  EXPECT_EQ(recorder.use_count(), 1) << "the tables still hold the observer's blocks";
  for (const auto& did : simulated()) {
    // Clean() may return before a camera has noticed the end of its session, hence the long
    // timeout for this event.
    EXPECT_TRUE(camera(did).waitForEvent("closed", 15000)) << did << " was not disconnected";
  }
  // Leaves time for a late packet or a scheduled reconnect to appear before the last two checks.
  waitFor([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(recorder->calls.load(), after);
  EXPECT_TRUE(manager().cameraList().empty()) << "no reconnect after sign-out";
}

// Both cases cut in while a connect waits for its play parameters. The late answer must then find
// no record to continue with, otherwise a session would open for a camera nobody has any more.
TEST_F(ConnectionManagerTest, SignOutOrRemovalDuringConnectLeavesNothingConnected) {
  struct Case {
    const char* name;
    std::function<void()> interrupt;
    // False when the interruption empties the whole list, true when only kFour goes and the other
    // cameras keep their records.
    bool recordsRemain;
  };
  const Case cases[] = {
      {"sign-out", [] { manager().Clean(); }, false},
      {"camera removed from the account",
       [] {
         // This is a copy, so the registry changes only through setDevicesArray(), and the record
         // goes only when loadCameras() reconciles the two.
         auto ids = registry().devicesArray();
         std::erase(ids, kFour);
         registry().setDevicesArray(ids);
         manager().loadCameras();
       },
       true},
  };
  // Kept to restore the full list after each round, since the second case takes kFour out of it.
  const auto devices = registry().devicesArray();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks where this round begins in the transcript. Without it, the second round would accept
    // the probe of the first and interrupt too early.
    const size_t from = camera(kFour).lineCount();
    // The play parameters of the camera without private stream arrive
    // late; the interruption comes meanwhile.
    sim_.addFault({{"path", "v1/live-sec-token"}, {"onCall", 1}, {"times", 1}, {"delayMs", 4000}});
    manager().loadCameras();
    manager().connectWithCameraID(kFour);
    // Status 1 is set by the call itself, before any answer has come.
    EXPECT_EQ(manager().statusForCamera(kFour), 1);
    // The probe is answered; the play parameters are on their way.
    ASSERT_TRUE(camera(kFour).waitForEvent("probe", 10000, nlohmann::json::object(), from));
    waitFor([] { return false; }, std::chrono::milliseconds(300));
    c.interrupt();
    EXPECT_EQ(manager().statusForCamera(kFour), CameraConnectionStatusNone);
    // Must outlast the delayed answer: the parameters are held back 4000 ms, so they arrive within
    // these 6000 ms and the session check below comes after them.
    waitFor([] { return false; }, std::chrono::milliseconds(6000));
    // Anything that happened is already in the transcript by now, so 10 ms is only a look and not
    // a wait.
    EXPECT_FALSE(camera(kFour).waitForEvent("session", 10, nlohmann::json::object(), from))
        << "connected all the same\n"
        << camera(kFour).transcript();
    EXPECT_EQ(manager().cameraList().empty(), !c.recordsRemain);
    EXPECT_EQ(manager().statusForCamera(kFour), CameraConnectionStatusNone);
    // Brings the shared manager, the fault list and the registry back to the start, so that the
    // next case meets the same conditions.
    manager().Clean();
    sim_.clearFaults();
    registry().setDevicesArray(devices);
  }
}

// Follows one camera through loss, repeated failed attempts and return, and checks that the
// failure count grows and then goes back to 0.
TEST_F(ConnectionManagerTest, OfflineCameraIsReconnectedWithBackOffWhenItReturns) {
  manager().setReconnectPolicy(
      ReconnectPolicy{std::chrono::milliseconds(500), std::chrono::milliseconds(2000), 0.2});
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> reconnects;
  const auto token = platform::NotificationCenter::defaultCenter().addObserver(
      camclient::session::kReconnectionKey, [&](const platform::Notification& n) {
        // The notification carries the camera id as a std::string. any_cast throws on any other
        // type, so the posting side has to keep to it.
        if (std::any_cast<std::string>(n.object) != kOne) return;
        std::lock_guard lock(mutex);
        reconnects.push_back(std::chrono::steady_clock::now());
      });
  manager().loadCameras();
  manager().connectWithCameraID(kOne);
  ASSERT_TRUE(waitForStatus(kOne, CameraConnectionStatusConnected)) << transcripts();

  stopCamera(kOne);
  // Asks only that Connected is left, because the record may pass through several states while
  // attempts fail.
  EXPECT_TRUE(
      waitFor([&] { return manager().statusForCamera(kOne) != CameraConnectionStatusConnected; }));
  // Several failed attempts while the camera is away.
  EXPECT_TRUE(waitFor(
      [&] {
        std::lock_guard lock(mutex);
        // With delays set between 500 and 2000 ms, three reconnects fit well into the 60 seconds
        // allowed.
        return reconnects.size() >= 3;
      },
      std::chrono::seconds(60)));
  EXPECT_GT(manager().modelFoeCameraID(kOne)->failures, 1);

  startCamera(kOne);
  EXPECT_TRUE(waitForStatus(kOne, CameraConnectionStatusConnected, std::chrono::seconds(60)))
      << transcripts();
  EXPECT_EQ(manager().modelFoeCameraID(kOne)->failures, 0)
      << "the back-off starts again after a connect";
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  // The manager is one shared instance, so the short delays would otherwise carry over into later
  // tests.
  manager().setReconnectPolicy(ReconnectPolicy{});
}

TEST_F(ConnectionManagerTest, ConnectThatNeverReportsIsMarkedFailedAndRetried) {
  // Every play-parameter request of the first connect fails: the connect
  // never reaches the SDK, so nothing would ever report on it.
  sim_.addFault({{"path", "v1/live-sec-token"},
                 {"onCall", 1},
                 {"times", 3},
                 {"code", 4100},
                 {"message", "busy"}});
  // The deadline is what ends the silent connect: after 3000 ms without a report the record leaves
  // its connecting state and the reconnect policy takes over. The fault covers three requests, so
  // a later attempt gets its parameters.
  manager().setConnectDeadline(std::chrono::milliseconds(3000));
  manager().setReconnectPolicy(
      ReconnectPolicy{std::chrono::milliseconds(500), std::chrono::milliseconds(2000), 0.2});
  manager().loadCameras();
  manager().connectWithCameraID(kFour);
  // The record had this same status before the connect. The wait is meaningful only because
  // connectWithCameraID() sets status 1 at once, so NotConnected can come back only through the
  // deadline.
  EXPECT_TRUE(waitForStatus(kFour, CameraConnectionStatusNotConnected, std::chrono::seconds(30)))
      << "still " << manager().statusForCamera(kFour);
  EXPECT_TRUE(waitForStatus(kFour, CameraConnectionStatusConnected, std::chrono::seconds(60)))
      << transcripts();
  manager().setConnectDeadline(camclient::session::KRConnectionManager::kDefaultConnectDeadline);
  manager().setReconnectPolicy(ReconnectPolicy{});
}

// Going down turns only live connections into Disconnected, and coming up reconnects only those. A
// camera that was not connected before must not be started by the network's return.
TEST_F(ConnectionManagerTest, NetworkDownAndUp) {
  manager().loadCameras();
  manager().connectWithCameraID(kOne);
  ASSERT_TRUE(waitForStatus(kOne, CameraConnectionStatusConnected)) << transcripts();
  manager().DisconnectAllcam();
  // Disconnected is status 6, the mark by which connctAllCAm() later finds this record.
  EXPECT_EQ(manager().statusForCamera(kOne), CameraConnectionStatusDisconnected);
  EXPECT_EQ(manager().statusForCamera(kOffline), CameraConnectionStatusNotConnected);
  waitFor([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(manager().statusForCamera(kOne), CameraConnectionStatusDisconnected)
      << "no reconnect while down";
  manager().connctAllCAm();
  EXPECT_TRUE(waitForStatus(kOne, CameraConnectionStatusConnected)) << transcripts();
  EXPECT_EQ(manager().statusForCamera(kOffline), CameraConnectionStatusNotConnected)
      << "only status 6 reconnects";
}

class WrongKeyTest : public SessionTestBed {
 protected:
  // The cloud hands out one key while the camera checks with another, so the connection can be
  // made but the sign computed by the client is refused.
  WrongKeyTest()
      : SessionTestBed({{.did = "SESS-000011-KKKKK",
                         .cloudKey = "ak-cloud-says",
                         .cameraKey = "ak-camera-has"}}) {}
};

TEST_F(WrongKeyTest, CameraRefusingTheSignGivesWrongTokenAndFailedRecord) {
  const std::string did = "SESS-000011-KKKKK";
  auto recorder = std::make_shared<Recorder>();
  auto owner = std::make_shared<int>(4);
  std::mutex mutex;
  std::vector<int32_t> events;
  // The block refers to the locals mutex, events and did, so the test takes it out again before it
  // ends.
  manager().addMsgObserver(owner, [&](const char* id, uint32_t type, const uint8_t* msg,
                                      uint32_t size, const char*, uint32_t) {
    // The size is tested before the four status bytes are copied. Since did is a std::string, the
    // comparison is by content and not by pointer.
    if (type != 153 || did != id || size < 4) return;
    int32_t status = 0;
    std::memcpy(&status, msg, 4);
    std::lock_guard lock(mutex);
    events.push_back(status);
  });
  manager().loadCameras();
  manager().connectWithCameraID(did);
  EXPECT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    // Other status events may come before or after the refusal, so the whole list is searched for
    // a 2.
    return std::find(events.begin(), events.end(), 2) != events.end();
  })) << camera(did).transcript();
  EXPECT_TRUE(camera(did).waitForEvent("command", 5000, {{"code", 150}, {"accepted", false}}));
  // Only Connected is ruled out, because a retry may be moving the record between other states.
  EXPECT_NE(manager().statusForCamera(did), CameraConnectionStatusConnected);
  manager().removeDataCallBack(owner);
}

}  // namespace
}  // namespace sessiontest
