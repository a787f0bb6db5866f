// What the main window asks of the multi-screen view that it lays over its
// live area while the group tab is chosen. The view itself lives in a layer
// above the main window's; that layer registers a maker of it at start-up
// (setQuadScreenViewMaker), and the main window makes the view on first use.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "home/QuadGroupStore.h"

namespace camclient::home {

class QuadScreenView {
 public:
  virtual ~QuadScreenView() = default;

  virtual QWidget* quadWidget() = 0;
  virtual void playWithCameraList_groupID(const std::vector<QuadGroupCamera>& cameras,
                                          const std::string& groupID) = 0;
  virtual void stopAll() = 0;
  virtual void showAddGroupView() = 0;
  virtual void updateVCLayout(double width, double height) = 0;
  virtual void playerFullscreenModel(bool fullscreen) = 0;
  virtual void updateFullscreenIcon() = 0;
  virtual void setFullAction(std::function<void()> block) = 0;
};

using QuadScreenViewMaker = std::function<QuadScreenView*(QWidget* parent)>;

// Main thread only. The maker returns a view owned by `parent`.
void setQuadScreenViewMaker(QuadScreenViewMaker maker);
// A new view from the registered maker; null when none is registered.
QuadScreenView* makeQuadScreenView(QWidget* parent);

}  // namespace camclient::home
