// The main window's full-screen state machine: the button in every state
// and the window's own full-screen notifications.
#include <gtest/gtest.h>

#include "home/FullScreenModes.h"

namespace camclient::home {
namespace {

// Drives the full-screen transition functions with plain flag values and checks both results of a
// call: the state rewritten in place and the steps returned for the caller to carry out. One test
// is a table of button presses, each from a state of its own. The other walks a single state
// through the window's notifications, so its calls depend on their order. The helper fills the
// flags by position, and the last one stays false unless given.
FullScreenFlags flags(bool p, bool w, bool n, bool f = false) { return {p, w, n, f}; }

TEST(FullScreenModes, TheButtonInEachState) {
  struct Case {
    const char* what;
    FullScreenFlags before;
    FullScreenFlags after;
    bool toggleWindow;
    // Three outcomes: true collapses the columns, false restores them, and nullopt means the press
    // leaves them alone.
    std::optional<bool> columnsCollapsed;
    bool followUps;  // tool-bar button, multi-screen icon and tiles
  };
  // The third flag decides whether a press also toggles the window. The first row sets it on the
  // way in, so the second row leaves both; rows three and four have it false and flip only the
  // first flag.
  const std::vector<Case> cases = {
      {"normal window", flags(false, false, false), flags(true, true, true), true, true, true},
      {"entered by the button", flags(true, true, true, true), flags(false, false, false, true),
       true, false, true},
      {"window control, columns collapsed", flags(true, true, false, true),
       flags(false, true, false, true), false, false, true},
      {"window control, columns shown", flags(false, true, false, true),
       flags(true, true, false, true), false, true, true},
      {"player full without the window", flags(true, false, false), flags(true, false, false),
       false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FullScreenFlags state = c.before;
    const FullScreenSteps steps = fullScreenButton(state);
    EXPECT_EQ(state, c.after);
    EXPECT_EQ(steps.toggleWindowFullScreen, c.toggleWindow);
    EXPECT_EQ(steps.playerIsEnterFull, c.columnsCollapsed);
    EXPECT_EQ(steps.toggleToolBarButton, c.followUps);
    EXPECT_EQ(steps.updateQuadFullscreenIcon, c.followUps);
    // With follow-ups the tiles take the new player flag, so the first row expects true and the
    // second false.
    EXPECT_EQ(steps.quadPlayerFullscreen,
              c.followUps ? std::optional<bool>(c.after.isPlayerFull) : std::nullopt);
    EXPECT_FALSE(steps.pauseRendering);
  }
}

TEST(FullScreenModes, TheWindowsOwnTransitionsPauseRenderingAndRestoreTheColumns) {
  // Into full screen with the window's control, columns collapsed by the button, out with the
  // control.
  FullScreenFlags state;
  EXPECT_EQ(windowWillEnterFullScreen(state).pauseRendering, true);
  EXPECT_EQ(state, flags(false, true, false, false));
  // The will-enter call sets only the window flag; the resize rule looks at the fourth flag, which
  // is set by did-enter.
  EXPECT_TRUE(liveResizePausesRendering(state)) << "not yet in full-screen mode";
  EXPECT_EQ(windowDidEnterFullScreen(state).pauseRendering, false);
  EXPECT_FALSE(liveResizePausesRendering(state));
  fullScreenButton(state);
  ASSERT_EQ(state, flags(true, true, false, true));

  const FullScreenSteps willExit = windowWillExitFullScreen(state);
  EXPECT_TRUE(willExit.toggleToolBarButton);
  EXPECT_TRUE(willExit.updateQuadFullscreenIcon);
  EXPECT_EQ(willExit.quadPlayerFullscreen, false) << "the tiles leave their full mode";
  EXPECT_EQ(willExit.playerIsEnterFull, false);
  EXPECT_EQ(willExit.pauseRendering, true);
  const FullScreenSteps didExit = windowDidExitFullScreen(state);
  EXPECT_EQ(didExit.pauseRendering, false);
  EXPECT_EQ(state, FullScreenFlags{});
  EXPECT_TRUE(liveResizePausesRendering(state));

  // Leaving with the window's control while the columns are shown: no follow-ups.
  state = flags(false, true, false, true);
  const FullScreenSteps plain = windowWillExitFullScreen(state);
  EXPECT_FALSE(plain.toggleToolBarButton);
  EXPECT_EQ(plain.quadPlayerFullscreen, std::nullopt);
  EXPECT_EQ(plain.playerIsEnterFull, false);
}

}  // namespace
}  // namespace camclient::home
