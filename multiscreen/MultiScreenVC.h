// The 2×2 grid in which the user watches a group of up to four cameras: a
// 32-point bar with the group's name and the full-screen and edit buttons,
// and four tiles in grid order (0 top left, 1 top right, 2 bottom left,
// 3 bottom right; a camera of slot n plays in tile n − 1). It presents the
// group editor over the grid, removes a camera from the shown group when the
// user deletes it from its tile, and sends the user to a camera's single
// view on request.
//
// Camera starts are queued 10 ms after a group is played; a later play or
// stopAll cancels the starts still waiting (each play has a generation
// number), so no tile starts a camera of a group no longer shown.
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/KRButton.h"
#include "home/QuadGroupStore.h"
#include "home/QuadScreenView.h"
#include "multiscreen/CameraSelectionVC.h"
#include "multiscreen/SmallScreenPlayer.h"
#include "platform/lifetime_guard.h"

namespace camclient::multiscreen {

class MultiScreenVC : public QWidget, public home::QuadScreenView {
  Q_OBJECT

 public:
  static constexpr int kBarHeight = 32;

  explicit MultiScreenVC(QWidget* parent = nullptr);
  // Lets the main window make this view (home::makeQuadScreenView).
  static void registerWithMainWindow();

  QWidget* quadWidget() override { return this; }
  void playWithCameraList_groupID(const std::vector<home::QuadGroupCamera>& cameras,
                                  const std::string& groupID) override;
  void stopAll() override;
  void showAddGroupView() override;
  void showAddCameraVC();
  void selectionViewClose();
  // Asks with a sheet on the window, then removes the camera from the shown group.
  void deleteCameraWithIndex(const std::string& cameraID);
  void cameraDetailWithId(const std::string& cameraID);
  void initQuadScreenLocalFile();
  void updateVCLayout(double width, double height) override;
  void playerFullscreenModel(bool fullscreen) override;
  void updateFullscreenIcon() override;
  void fullscreenBtnAction();
  void setFullAction(std::function<void()> block) override { fullAction_ = std::move(block); }

  const std::array<SmallScreenPlayer*, 4>& playerArray() const { return playerArray_; }
  CameraSelectionVC* seltionVC() const { return seltionVC_; }
  bool isShowSelection() const { return isShowSelection_; }
  const std::optional<std::string>& groupID() const { return groupID_; }
  QLabel* groupName() const { return groupName_; }
  app::KRButton* fullscrrenBtn() const { return fullscrrenBtn_; }
  // The removal sheet while it is open, or null.
  QMessageBox* removalSheet() const { return removalSheet_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void configView();
  void layoutParts();
  void presentEditor();
  void removeConfirmed(const std::string& cameraID);

  std::array<SmallScreenPlayer*, 4> playerArray_{};
  CameraSelectionVC* seltionVC_ = nullptr;
  bool isShowSelection_ = false;
  std::optional<std::string> groupID_;
  QLabel* groupName_ = nullptr;
  QWidget* bar_ = nullptr;
  app::KRButton* fullscrrenBtn_ = nullptr;
  app::KRButton* editBtn_ = nullptr;
  QWidget* horizontalDivider_ = nullptr;
  QWidget* verticalDivider_ = nullptr;
  std::function<void()> fullAction_;
  QPointer<QMessageBox> removalSheet_;
  std::uint64_t playGeneration_ = 0;
  platform::LifetimeGuard guard_;  // declared last: delayed starts end first
};

}  // namespace camclient::multiscreen
