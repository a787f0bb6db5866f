// The simulated camera's pan-tilt head: each PTZ command moves it one step
// within its range, and a real client's PTZ commands show up in the
// camera's output as "ptz" lines with the direction and the new position.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures/device/DeviceClient.h"
#include "fixtures/media/MediaClips.h"
#include "testbed/camera-sim/PanTilt.h"

namespace {

using camsim::PanTilt;

TEST(CameraPanTilt, EachCommandMovesOneStepWithinTheRange) {
  struct Step {
    std::vector<uint8_t> payload;
    const char* direction;  // nullptr: not a move
    int pan;
    int tilt;
  };
  // One head goes through the whole list, so each position builds on the step before and the order
  // matters. The first payload byte picks the command; {1, 0} and {1, 1} both step up. A stop
  // counts as a report with an unchanged position, while 96 and an empty payload give none.
  const std::vector<Step> steps = {
      {{1, 0}, "up", 0, 1},    {{1, 1}, "up", 0, 2},     {{2, 0}, "down", 0, 1},
      {{3, 0}, "left", -1, 1}, {{4, 0}, "right", 0, 1},  {{4, 0}, "right", 1, 1},
      {{0, 1}, "stop", 1, 1},  {{96, 1}, nullptr, 1, 1}, {{}, nullptr, 1, 1},
  };
  PanTilt head;
  for (const Step& step : steps) {
    const auto move = head.apply(step.payload);
    // Must end the test on a mismatch: below, a null direction would otherwise be compared with a
    // real one.
    ASSERT_EQ(move.has_value(), step.direction != nullptr)
        << (step.payload.empty() ? -1 : step.payload[0]);
    if (move) {
      EXPECT_EQ(move->direction, step.direction);
      EXPECT_EQ(move->pan, step.pan);
      EXPECT_EQ(move->tilt, step.tilt);
    }
    // Checked without a report as well, since an ignored payload must leave the head where it was.
    EXPECT_EQ(head.pan(), step.pan);
    EXPECT_EQ(head.tilt(), step.tilt);
  }
  // The head stops at its end.
  for (int i = 0; i < PanTilt::kRange + 10; ++i) head.apply(std::array<uint8_t, 1>{2});
  // From tilt 1 the end is kRange + 1 steps down, so the last 9 steps of the loop must have no
  // effect.
  EXPECT_EQ(head.tilt(), -PanTilt::kRange);
  // Twice the range is enough to cross from one end to the other, wherever the pan starts.
  for (int i = 0; i < 2 * PanTilt::kRange + 10; ++i) head.apply(std::array<uint8_t, 1>{4});
  EXPECT_EQ(head.pan(), PanTilt::kRange);
}

TEST(CameraPanTilt, ClientCommandsAreReportedWithThePosition) {
  const std::string did = "CAMS-PTZ001-XYZ";
  std::string why;
  const bool ran = devicetest::runWithServers(
      [&](testbed::TestbedProcess& server) {
        camclient::test::VideoClipSpec clip;
        clip.width = 160;
        clip.height = 120;
        devicetest::SecretFile key("ak-ptz-0001");
        auto camera = devicetest::startCamera(
            server, did, key,
            {"--video", "1=" + camclient::test::MediaClips::shared().video(clip).string()});
        devicetest::DeviceClient client;
        ASSERT_EQ(APP_setServInfo(did.c_str(), devicetest::kServerList), 0);
        // An all-zero sign connects without a key check.
        const tagAPP_SIGN sign{};
        ASSERT_EQ(APP_connect(did.c_str(), nullptr, 0, &sign, 7, nullptr), 0);
        // Waits for both statuses, connecting and connected, before the first command goes out.
        ASSERT_EQ(client.waitStatuses(did, 2, 20000).size(), 2u) << camera->transcript();
        // up, right, right, stop: the same 16-byte payload the client's facade sends.
        for (const uint8_t command : {1, 4, 4, 0}) {
          uint8_t payload[16] = {command, 1};
          ASSERT_GT(APP_send(did.c_str(), nullptr, 272, payload, 16, 127), 0);
        }
        struct Seen {
          const char* direction;
          int pan;
          int tilt;
        };
        // Where the next search begins. Without moving it past each event found, the second
        // "right" would match the first one's line again and see pan 1 instead of 2.
        size_t from = 0;
        for (const Seen& seen :
             {Seen{"up", 0, 1}, Seen{"right", 1, 1}, Seen{"right", 2, 1}, Seen{"stop", 2, 1}}) {
          size_t index = 0;
          const auto line = camera->waitForEvent("ptz", 10000, {}, from, &index);
          ASSERT_TRUE(line) << camera->transcript();
          EXPECT_EQ((*line)["direction"], seen.direction);
          EXPECT_EQ((*line)["pan"], seen.pan);
          EXPECT_EQ((*line)["tilt"], seen.tilt);
          from = index + 1;
        }
        APP_disconnect(did.c_str());
      },
      &why);
  // The servers could not be run here, so the test is skipped with the reason and not failed.
  if (!ran) GTEST_SKIP() << why;
}

}  // namespace
