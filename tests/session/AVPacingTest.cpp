// The pacing rules of the render and audio loops, with a fake clock.
#include <gtest/gtest.h>

#include "session/AVPacing.h"

namespace {

using namespace camclient::session;

TEST(AVPacing, FrameIntervalFollowsTheCamerasRate) {
  for (auto [fps, interval] :
       {std::pair{0, 66}, std::pair{25, 40}, std::pair{30, 33}, std::pair{15, 66}}) {
    EXPECT_EQ(frameIntervalMs(fps), interval) << fps;
  }
}

TEST(AVPacing, SleepShortensWithTheBacklog) {
  struct Case {
    double correction;
    std::size_t waiting;
    double sleep;  // negative: no sleep
  };
  for (const Case c :
       {Case{0, 0, 40}, Case{3, 9, 43}, Case{0, 10, 35}, Case{2, 15, 37}, Case{0, 19, 35},
        Case{0, 20, 40}, Case{-4, 25, 36}, Case{0, 29, 40}, Case{0, 30, -1}, Case{0, 45, -1},
        Case{-40, 0, 0.01}, Case{-200, 12, 0.01}}) {
    EXPECT_DOUBLE_EQ(pacingSleepMs(40, c.correction, c.waiting), c.sleep)
        << c.correction << " / " << c.waiting;
  }
}

TEST(AVPacing, ClockCorrectionWithinTwoHundredMilliseconds) {
  struct Step {
    std::int64_t now;
    std::uint64_t position;
    double correction;
  };
  // The first call sets the reference; +-200 ms of drift are corrected, a
  // larger jump drops the reference and the next call sets a new one.
  ClockCorrection clock;
  for (const Step s :
       {Step{10'000, 5'000, 0}, Step{10'400, 5'600, 200}, Step{10'400, 5'200, -200},
        Step{10'000, 5'201, 201 - 201}, Step{20'000, 9'000, 0}, Step{20'040, 9'040, 0},
        Step{20'080, 9'100, 20}, Step{20'080, 8'879, -201 + 201}, Step{30'000, 1'000, 0},
        Step{30'000, 1'000, 0}}) {
    EXPECT_DOUBLE_EQ(clock.correct(s.now, s.position), s.correction)
        << s.now << " / " << s.position;
  }
}

TEST(AVPacing, AudioPlaysFromOneHundredBehindToSixHundredAheadOfThePicture) {
  struct Case {
    std::int64_t aheadOfPicture;
    AudioTiming timing;
  };
  for (const Case c : {Case{600, AudioTiming::Play}, Case{601, AudioTiming::Wait},
                       Case{0, AudioTiming::Play}, Case{-100, AudioTiming::Play},
                       Case{-101, AudioTiming::Drop}, Case{5000, AudioTiming::Wait}}) {
    const std::uint64_t picture = 100'000;
    EXPECT_EQ(audioTiming(picture, picture + c.aheadOfPicture), c.timing) << c.aheadOfPicture;
  }
}

}  // namespace
