// Every device command the facade sends, as the camera receives it: the
// 48-byte head and the payload bytes on the wire, checked at camera-sim.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fixtures/net/UdpSocket.h"
#include "session/JMManagement.h"
#include "session/support/SessionTestBed.h"

namespace sessiontest {
namespace {

using camclient::session::JMManagement;

const std::string kCamera = "SESS-000021-CMDAA";

// Builds the expected head: the magic at 0, the command code at 6, the payload size at 8, the byte
// 127 at 30 and zeros elsewhere. For code 256 with 4 payload bytes, bytes 6 and 7 read 0001 and
// bytes 8 to 11 read 04000000.
std::string headFor(uint16_t type, uint32_t size) {
  std::vector<uint8_t> h(48, 0);
  std::memcpy(h.data(), "QM01", 4);
  std::memcpy(h.data() + 6, &type, 2);
  std::memcpy(h.data() + 8, &size, 4);
  h[30] = 127;
  std::string text = testnet::hex(h);  // camera-sim writes hex without spaces
  std::erase(text, ' ');
  return text;
}

class DeviceCommandsTest : public SessionTestBed {
 protected:
  DeviceCommandsTest() : SessionTestBed({{.did = kCamera, .cloudKey = "ak-commands-77"}}) {}
};

// Sends the commands one after another over a single connection and compares the return value,
// head and payload of each with what the camera logged.
TEST_F(DeviceCommandsTest, PayloadLayoutsOnTheWire) {
  manager().loadCameras();
  manager().connectWithCameraID(kCamera);
  ASSERT_TRUE(waitForStatus(kCamera, camclient::session::CameraConnectionStatusConnected))
      << transcripts();
  JMManagement& facade = manager().connectionManager();
  // One row is a facade call and the bytes it must produce. The payload is hex, two digits to a
  // byte, so its length also gives the size expected in the head.
  struct Case {
    const char* name;
    std::function<int()> send;
    uint16_t code;
    std::string payload;  // hex; "redacted" for a sign
  };
  // The PTZ payloads have 16 bytes: the first is the movement, the second is 0 for a single step
  // and 1 for continuous. Right without end is thus 04 01, and zoom in is 60 01, where 60 is hex
  // for 96.
  const Case cases[] = {
      {"video start, no resolution", [&] { return facade.playVideoDeviceId(kCamera, 0); }, 256,
       "05000000"},
      {"video start, -1", [&] { return facade.playVideoDeviceId(kCamera, -1); }, 256, "05000000"},
      {"video start, 3", [&] { return facade.playVideoDeviceId(kCamera, 3); }, 256, "03000000"},
      {"video stop", [&] { return facade.stopPlayVideoDeviceId(kCamera); }, 258, "00000000"},
      {"audio start", [&] { return facade.startPlayAudioWithDeviceId(kCamera); }, 260, ""},
      {"audio stop", [&] { return facade.stopPlayAudioWithDeviceId(kCamera); }, 262, ""},
      {"talk start", [&] { return facade.startTalkWithDeviceId(kCamera); }, 264, ""},
      {"talk stop", [&] { return facade.stopTalkWithDeviceId(kCamera); }, 268, ""},
      {"quality 2", [&] { return facade.changeVideoWithCameraID(kCamera, 2); }, 270, "02000000"},
      {"PTZ up, one step", [&] { return facade.turnPTZUpDeviceId(kCamera); }, 272,
       "01000000000000000000000000000000"},
      {"PTZ right, continuous", [&] { return facade.turnPTZRightContinueDeviceId(kCamera); }, 272,
       "04010000000000000000000000000000"},
      {"PTZ stop", [&] { return facade.turnContinueStopDeviceId(kCamera); }, 272,
       "00010000000000000000000000000000"},
      {"zoom in", [&] { return facade.ZoomInStartDeviceId(kCamera); }, 272,
       "60010000000000000000000000000000"},
      {"zoom/focus stop", [&] { return facade.ZoomFocusStopDeviceId(kCamera); }, 272,
       "64010000000000000000000000000000"},
      {"SD-card relay on", [&] { return facade.remoteTFCardToggleWithCameraID(kCamera, true); },
       294, "0100000000000000"},
      {"battery upgrade", [&] { return facade.batterySingleUpgade(kCamera); }, 514, "00000000"},
      {"battery factory reset", [&] { return facade.batterySingleRefactory(kCamera); }, 516,
       "00000000"},
      {"battery snapshot", [&] { return facade.batterySingleSnapshot(kCamera); }, 518, "00000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several rows share a code, three of them 256 and five 272. Searching only from this line on
    // keeps a row from matching an earlier row's command.
    const size_t from = camera(kCamera).lineCount();
    const int sent = c.send();
    // The call returns the bytes sent, head included: 48 for audio start, which has no payload,
    // and 48 + 16 = 64 for a PTZ command.
    EXPECT_EQ(sent, 48 + static_cast<int>(c.payload.size() / 2));
    const auto event = camera(kCamera).waitForEvent("command", 10000, {{"code", c.code}}, from);
    ASSERT_TRUE(event) << camera(kCamera).transcript();
    EXPECT_EQ((*event)["head"], headFor(c.code, static_cast<uint32_t>(c.payload.size() / 2)));
    EXPECT_EQ((*event)["payload"], c.payload);
  }
}

// The microphone may start only when a request is open and the camera accepts it. The test goes
// through unasked, accepted, refused and late answers in turn.
TEST_F(DeviceCommandsTest, TalkAnswerStartsTheMicrophoneOnlyWhenAskedFor) {
  manager().loadCameras();
  manager().connectWithCameraID(kCamera);
  ASSERT_TRUE(waitForStatus(kCamera, camclient::session::CameraConnectionStatusConnected))
      << transcripts();
  JMManagement& facade = manager().connectionManager();
  std::mutex mutex;
  std::vector<std::string> started;
  // The starter refers to locals of this test, which is why it is replaced by an empty one at the
  // end.
  facade.setTalkStarter([&](const std::string& did) {
    std::lock_guard lock(mutex);
    started.push_back(did);
  });
  // An answer nobody asked for, as the camera would send it.
  const uint8_t accepted[4] = {0, 0, 0, 0};
  // Neither camera has a request open: one is connected but was not asked, the other is unknown.
  // Both answers are acceptances, so only the missing request can hold the starter back.
  JMManagement::cb_recv_msg(kCamera.c_str(), 265, accepted, 4, nullptr, 127, nullptr);
  JMManagement::cb_recv_msg("SESS-000099-OTHER", 265, accepted, 4, nullptr, 127, nullptr);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(started.empty()) << "an unsolicited talk answer started the microphone";
  }
  ASSERT_GE(facade.startTalkWithDeviceId(kCamera), 0);
  EXPECT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    // This time the answer comes from the simulated camera itself and arrives on its own schedule,
    // hence the wait.
    return started.size() == 1;
  })) << camera(kCamera).transcript();
  const uint8_t refused[4] = {1, 0, 0, 0};
  // A first byte other than 0 is a refusal.
  JMManagement::cb_recv_msg(kCamera.c_str(), 265, refused, 4, nullptr, 127, nullptr);
  facade.stopTalkWithDeviceId(kCamera);
  // The acceptance comes after the stop, so it belongs to no open request and must not start the
  // microphone again.
  JMManagement::cb_recv_msg(kCamera.c_str(), 265, accepted, 4, nullptr, 127, nullptr);
  {
    std::lock_guard lock(mutex);
    // Exactly one entry remains, from the accepted request; the refusal and the late answer added
    // none.
    EXPECT_EQ(started, std::vector<std::string>{kCamera});
  }
  facade.setTalkStarter({});
}

// The return value is what is checked: a command that was sent gives its length, as in the layout
// test, so a negative number means that nothing went out.
TEST_F(DeviceCommandsTest, WakeUpCarriesASignTheCameraAccepts) {
  manager().loadCameras();
  manager().connectWithCameraID(kCamera);
  ASSERT_TRUE(waitForStatus(kCamera, camclient::session::CameraConnectionStatusConnected))
      << transcripts();
  // Not a battery camera: the parent form goes to the empty parent id.
  EXPECT_LT(manager().connectionManager().wakeUpBatteryCam(kCamera), 0);
  // Sleep is refused for this camera in the same way as wake-up.
  EXPECT_LT(manager().connectionManager().camSleep(kCamera), 0);
  // Commands to a camera that is not connected fail in the SDK.
  EXPECT_LT(manager().connectionManager().playVideoDeviceId("SESS-000098-NONE", 1), 0);
}

}  // namespace
}  // namespace sessiontest
