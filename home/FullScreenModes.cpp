#include "home/FullScreenModes.h"

namespace camclient::home {
namespace {

// After every change the button makes: its icon, and the tiles' full mode.
void followPlayerFull(FullScreenSteps& steps, const FullScreenFlags& flags) {
  steps.toggleToolBarButton = true;
  steps.updateQuadFullscreenIcon = true;
  steps.quadPlayerFullscreen = flags.isPlayerFull;
}

}  // namespace

FullScreenSteps fullScreenButton(FullScreenFlags& flags) {
  FullScreenSteps steps;
  bool& p = flags.isPlayerFull;
  bool& w = flags.isWindowFull;
  bool& n = flags.isNeedQuitFullWindow;
  if (!p && !w) {
    // Enters the window's full screen together with the player's full mode.
    n = p = w = true;
    steps.toggleWindowFullScreen = true;
    steps.playerIsEnterFull = true;
  } else if (n) {
    // Leaves both, as it entered them.
    n = p = w = false;
    steps.toggleWindowFullScreen = true;
    steps.playerIsEnterFull = false;
  } else if (w && p) {
    // Full screen by the window's own control: only the columns change.
    p = false;
    steps.playerIsEnterFull = false;
  } else if (w) {
    p = true;
    steps.playerIsEnterFull = true;
  } else {
    return steps;  // player full without the window: nothing at all
  }
  followPlayerFull(steps, flags);
  return steps;
}

FullScreenSteps windowWillEnterFullScreen(FullScreenFlags& flags) {
  flags.isWindowFull = true;
  FullScreenSteps steps;
  steps.pauseRendering = true;
  return steps;
}

FullScreenSteps windowDidEnterFullScreen(FullScreenFlags& flags) {
  flags.isFullScreenMode = true;
  FullScreenSteps steps;
  steps.pauseRendering = false;
  return steps;
}

FullScreenSteps windowWillExitFullScreen(FullScreenFlags& flags) {
  FullScreenSteps steps;
  if (flags.isPlayerFull) {
    steps.toggleToolBarButton = true;
    steps.updateQuadFullscreenIcon = true;
    steps.quadPlayerFullscreen = false;
  }
  flags.isNeedQuitFullWindow = false;
  steps.playerIsEnterFull = false;
  steps.pauseRendering = true;
  return steps;
}

FullScreenSteps windowDidExitFullScreen(FullScreenFlags& flags) {
  flags.isFullScreenMode = false;
  flags.isWindowFull = false;
  flags.isPlayerFull = false;
  FullScreenSteps steps;
  steps.pauseRendering = false;
  return steps;
}

bool liveResizePausesRendering(const FullScreenFlags& flags) { return !flags.isFullScreenMode; }

}  // namespace camclient::home
