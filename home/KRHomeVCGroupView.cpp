// The main window's group view: switching between the camera list with its
// single live view and the group list with the 2×2 multi-screen view, the
// group selection, deletion and changes, and the jump from a tile to its
// camera's single view.
#include <chrono>

#include "app/CountDownManager.h"
#include "app/LocalizedStrings.h"
#include "home/CameraListModel.h"
#include "home/CameraListView.h"
#include "home/GroupListPanel.h"
#include "home/KRHomeVC.h"
#include "home/QuadScreenView.h"
#include "platform/dispatch.h"
#include "platform/log.h"

namespace camclient::home {
namespace {

// A new group saved while none is shown is played this long after the list's reload.
constexpr std::chrono::milliseconds kSelectFirstDelay{100};

}  // namespace

std::int64_t KRHomeVC::currentQuadSelIndex() const { return groupList_->currentQuadSelIndex(); }

void KRHomeVC::showCameraList(bool shown) {
  tableView->setVisible(shown);
  groupList_->setVisible(!shown);
}

void KRHomeVC::placeQuadScreenView() {
  if (!multiScreen_) return;
  QWidget* view = multiScreen_->quadWidget();
  // Over the title bar, the live area and the tool bar, right of the centre column.
  const int left = leftWidth_ + centerWidth_;
  view->setGeometry(left, 0, std::max(0, width() - left), height());
  view->raise();
  multiScreen_->updateVCLayout(view->width(), view->height());
}

void KRHomeVC::loadCameraView() {
  if (viewType_ == 1) return;
  if (multiScreen_) {
    multiScreen_->stopAll();
    multiScreen_->quadWidget()->hide();
  }
  viewType_ = 1;
  showCameraList(true);
  updateCountStrings();
  // The camera chosen before starts again: the selection runs as for a new row.
  if (const std::int64_t row = currentSelIndex(); row >= 0) {
    cameraModelList_->setSelectedCameraId(std::nullopt);
    tableViewSelectionDidChange(static_cast<int>(row));
  }
}

void KRHomeVC::loadQuadScreenView() {
  stopRecordingIfAny();
  player_->PlayerStop();
  app::CountDownManager::cancel();
  hideCountDown();
  controlView->playIcon();
  if (viewType_ == 2) return;
  if (!multiScreen_) {
    multiScreen_ = makeQuadScreenView(this);
    if (!multiScreen_) platform::log::warning("home", "no multi-screen view in this application");
  }
  if (multiScreen_) {
    multiScreen_->setFullAction(guard_.wrap([this] { BottomControlViewFullScreenAction(); }));
    multiScreen_->quadWidget()->show();
    placeQuadScreenView();
  }
  viewType_ = 2;
  showCameraList(false);
  groupList_->loadLocalQuadFile();
  updateCountStrings();
  if (groupList_->rows().empty()) return;
  // The group shown before plays again; otherwise the first.
  const int row = std::max(0, groupList_->currentQuadSelIndex());
  groupList_->clearSelection();
  tableViewSelectionDidChange(row);
}

void KRHomeVC::groupSelectionDidChange(int row) {
  if (row < 0) return;
  const auto& rows = groupList_->rows();
  if (rows.empty() || row >= static_cast<int>(rows.size())) {
    addNewGroup();
    return;
  }
  if (row == groupList_->currentQuadSelIndex()) return;
  const QuadGroupRow& group = rows[static_cast<std::size_t>(row)];
  if (multiScreen_) multiScreen_->playWithCameraList_groupID(group.cameraList, group.timeStamp);
  groupList_->updateSelectionState(row);
}

void KRHomeVC::addNewGroup() {
  if (multiScreen_) multiScreen_->showAddGroupView();
}

void KRHomeVC::QuadTableCellDeleAction(const std::string& groupId) {
  showSheet(app::localizedString("common_tips"), app::localizedString("quadScreen_delete_group"),
            {app::localizedString("common_confirm"), app::localizedString("common_cancel")},
            guard_.wrap([this, groupId] { deleteGroupConfirmed(groupId); }));
}

void KRHomeVC::deleteGroupConfirmed(const std::string& groupId) {
  const std::optional<std::string> shown =
      currentQuadSelIndex() >= 0
          ? std::optional(
                groupList_->rows()[static_cast<std::size_t>(currentQuadSelIndex())].timeStamp)
          : std::nullopt;
  // The shown group stops before it leaves the store.
  if (shown == groupId && multiScreen_) multiScreen_->stopAll();
  groupList_->deleteGroup(groupId);
  updateCountStrings();
}

void KRHomeVC::shouldUpadQuadTable(const std::string& object) {
  const auto steps = groupList_->groupsChanged(object, viewType_ == 2);
  updateCountStrings();
  if (steps.selectFirstLater) {
    platform::mainQueue().asyncAfter(kSelectFirstDelay, guard_.wrap([this] {
      if (viewType_ == 2 && groupList_->currentQuadSelIndex() < 0 && !groupList_->rows().empty())
        tableViewSelectionDidChange(0);
    }));
  }
  if (steps.playSelectedAgain && viewType_ == 2) {
    const int row = groupList_->currentQuadSelIndex();
    groupList_->clearSelection();
    tableViewSelectionDidChange(row);
  }
}

void KRHomeVC::showCameraDetailView(const std::string& cameraId) {
  sideTabView->selectItmeWithIndex(0);
  const auto row = cameraModelList_->rowOfCamera(cameraId);
  if (!row) return;
  // Started even when it is the camera selected already.
  cameraModelList_->setSelectedCameraId(std::nullopt);
  tableViewSelectionDidChange(*row);
}

}  // namespace camclient::home
