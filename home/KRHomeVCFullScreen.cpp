// The main window's full-screen modes: the full-screen button (tool bar,
// multi-screen view, Escape) and the window's own full-screen and live-resize
// notices, with the drawing of the single view and of every tile paused
// while the window changes size.
#include <chrono>

#include "app/MovableWindow.h"
#include "home/KRHomeVC.h"
#include "home/QuadNotifications.h"
#include "home/QuadScreenView.h"
#include "home/WindowStateWatcher.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/notification_center.h"

namespace camclient::home {
namespace {

// fullScreenAction lifts its pause by this timer, not by a notice from the window.
constexpr std::chrono::seconds kFullScreenRenderPause{2};

}  // namespace

// Dropping the old watcher first means that a null window_ leaves nothing watched, rather than
// handlers tied to the previous window. Each handler is wrapped by guard_, which ties it to this
// view's lifetime, since the watcher calls back later.
void KRHomeVC::watchWindow() {
  windowWatcher_.reset();
  if (!window_) return;
  WindowStateHandlers handlers;
  handlers.willEnterFullScreen = guard_.wrap([this] { WillEnterFullScreen(); });
  handlers.didEnterFullScreen = guard_.wrap([this] { DidEnterFullScreen(); });
  handlers.willExitFullScreen = guard_.wrap([this] { WillExitFullScreen(); });
  handlers.didExitFullScreen = guard_.wrap([this] { DidExitFullScreen(); });
  handlers.beginResize = guard_.wrap([this] { windowBeginResize(); });
  handlers.endResize = guard_.wrap([this] { windowEndResize(); });
  windowWatcher_ = std::make_unique<WindowStateWatcher>(window_, std::move(handlers));
}

// The direction comes from the window's own state, not from fullScreen_, so the call flips
// whatever the window shows at that moment.
void KRHomeVC::toggleWindowFullScreen() {
  if (!window_) return;
  if (window_->isFullScreen())
    window_->showNormal();
  else
    window_->showFullScreen();
}

// Carries out what the full-screen functions decided from fullScreen_; the steps run in the order
// written, with the window toggled first and the drawing pause last. The steps that carry a value
// are tested for presence and then dereferenced: playerIsEnterFull holding false brings the
// columns back, while an empty one leaves the layout alone.
void KRHomeVC::applyFullScreenSteps(const FullScreenSteps& steps) {
  if (steps.toggleWindowFullScreen) toggleWindowFullScreen();
  if (steps.playerIsEnterFull) playerIsEnterFull(*steps.playerIsEnterFull);
  if (steps.toggleToolBarButton) controlView->updateIconAtIndex(BottomControlView::FullScreen);
  if (multiScreen_) {
    if (steps.updateQuadFullscreenIcon) multiScreen_->updateFullscreenIcon();
    if (steps.quadPlayerFullscreen)
      multiScreen_->playerFullscreenModel(*steps.quadPlayerFullscreen);
  }
  if (steps.pauseRendering) pauseRendering(*steps.pauseRendering);
}

void KRHomeVC::BottomControlViewFullScreenAction() {
  applyFullScreenSteps(fullScreenButton(fullScreen_));
}

// Escape goes through the button's own path, so both share one state; outside full screen it does
// nothing and so cannot enter it.
void KRHomeVC::escKeyDownAction() {
  if (fullScreen_.isWindowFull) BottomControlViewFullScreenAction();
}

void KRHomeVC::WillEnterFullScreen() {
  applyFullScreenSteps(windowWillEnterFullScreen(fullScreen_));
}

void KRHomeVC::DidEnterFullScreen() { applyFullScreenSteps(windowDidEnterFullScreen(fullScreen_)); }

void KRHomeVC::WillExitFullScreen() { applyFullScreenSteps(windowWillExitFullScreen(fullScreen_)); }

void KRHomeVC::DidExitFullScreen() { applyFullScreenSteps(windowDidExitFullScreen(fullScreen_)); }

// The widths must change before placeViews. With both at 0 the left edge of the multi-screen view
// moves from 72 + 240 = 312 to 0. screenResize is queued, so it runs after the current handler has
// returned.
void KRHomeVC::playerIsEnterFull(bool full) {
  leftWidth_ = full ? 0 : kLeftWidth;
  centerWidth_ = full ? 0 : kCenterWidth;
  placeViews();
  platform::mainQueue().async(guard_.wrap([this] { screenResize(); }));
}

void KRHomeVC::windowBeginResize() {
  if (!liveResizePausesRendering(fullScreen_)) return;
  platform::log::info("home", "######---begin");
  pauseRendering(true);
}

void KRHomeVC::windowEndResize() {
  if (!liveResizePausesRendering(fullScreen_)) return;
  platform::log::info("home", "######---end");
  pauseRendering(false);
}

void KRHomeVC::pauseRendering(bool pause) {
  player_->videoShouldStopRender(pause);
  notifyQuadPlayer(pause);
}

// The tiles are reached by notification, so this works whether or not multiScreen_ exists. The
// payload is the text "yes" or "no", not a bool, and observers have to compare strings.
void KRHomeVC::notifyQuadPlayer(bool stop) {
  platform::NotificationCenter::defaultCenter().post(kQuadScreenPlayerShouldStopRender,
                                                     std::string(stop ? "yes" : "no"));
}

// Drawing stops before the toggle, so no frame is drawn by a player still running as the window
// begins to change size.
void KRHomeVC::fullScreenAction() {
  pauseRendering(true);
  platform::mainQueue().asyncAfter(kFullScreenRenderPause,
                                   guard_.wrap([this] { pauseRendering(false); }));
  toggleWindowFullScreen();
}

}  // namespace camclient::home
