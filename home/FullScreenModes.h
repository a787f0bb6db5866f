// The main window's two full-screen modes as a pure state machine: the
// player's full mode (side tab and list collapsed) and the window's
// full-screen mode, driven by the full-screen button (and Escape) and by the
// window's own full-screen notifications. Each event changes the flags and
// says what the window must do; the window does it.
#pragma once

#include <optional>

namespace camclient::home {

struct FullScreenFlags {
  bool isPlayerFull = false;          // P: the columns are collapsed
  bool isWindowFull = false;          // W: the window is (going) full screen
  bool isNeedQuitFullWindow = false;  // N: the button entered full screen, so it leaves it too
  bool isFullScreenMode = false;      // F: the window finished entering full screen
  bool operator==(const FullScreenFlags&) const = default;
};

struct FullScreenSteps {
  bool toggleWindowFullScreen = false;
  std::optional<bool> playerIsEnterFull;     // collapse (true) or restore (false) the columns
  bool toggleToolBarButton = false;          // the tool bar's full-screen button
  bool updateQuadFullscreenIcon = false;     // the multi-screen view's button
  std::optional<bool> quadPlayerFullscreen;  // the flag passed to the multi-screen tiles
  std::optional<bool> pauseRendering;        // true pause, false resume
  bool operator==(const FullScreenSteps&) const = default;
};

// The full-screen button, and Escape while the window is full screen.
FullScreenSteps fullScreenButton(FullScreenFlags& flags);
FullScreenSteps windowWillEnterFullScreen(FullScreenFlags& flags);
FullScreenSteps windowDidEnterFullScreen(FullScreenFlags& flags);
FullScreenSteps windowWillExitFullScreen(FullScreenFlags& flags);
FullScreenSteps windowDidExitFullScreen(FullScreenFlags& flags);
// A live resize pauses rendering only outside full-screen mode.
bool liveResizePausesRendering(const FullScreenFlags& flags);

}  // namespace camclient::home
