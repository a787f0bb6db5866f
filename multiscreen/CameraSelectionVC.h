// The group editor: a 450 × 390 panel in which the user names a group and
// picks up to four of the account's cameras from a grid, each picked camera
// taking the lowest free slot 1 to 4. The complete button checks the input,
// writes the group to the account's group store, announces it with
// "shouldUpdateQuadTable" and closes; every close resets the panel to an
// empty new group. The host calls prepareForOpening() before it shows the
// panel, so the cameras offered are those of the account signed in then.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/KRButton.h"
#include "multiscreen/SelectionItem.h"
#include "platform/lifetime_guard.h"

namespace camclient::multiscreen {

class CameraSelectionVC : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kPanelSize{450, 390};

  explicit CameraSelectionVC(QWidget* parent = nullptr);

  // Rebuilds the offered cameras from the registry (every camera unselected).
  void prepareForOpening();
  void loadCameraInfos();
  // Edits the stored group: 0.1 s later its name and cameras are applied.
  void loadLocalGroupWithGroupID(const std::string& groupID);
  void loadLocaFile();
  void didselected(std::size_t position);
  std::int64_t currentSelCameras() const;
  bool haveSelected() const;
  std::int64_t getUsableindex() const;
  void updateCountLabel();
  void doneAction();
  void saveToLocal();
  static std::time_t currentTimeStamp();
  void closeAction();
  void setClose(std::function<void()> block) { close_ = std::move(block); }

  const std::vector<selectionModel>& cameraList() const { return cameraList_; }
  const std::string& groupID() const { return groupID_; }
  QLineEdit* groupName() const { return groupName_; }
  QScrollArea* collectionView() const { return collectionView_; }
  QWidget* bottomView() const { return bottomView_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* countLabel() const { return countLabel_; }
  // The grid's item at a position, or null.
  SelectionItem* itemAt(std::size_t position) const;

 private:
  void scheduleLoad();
  void makeTopAndBottom();
  void reloadData();
  void reloadItem(std::size_t position);
  void postHudMessage(const char* key);

  std::vector<selectionModel> cameraList_;
  std::vector<SelectionItem*> items_;
  std::string groupID_;
  std::uint64_t loadGeneration_ = 0;
  std::function<void()> close_;
  QLineEdit* groupName_ = nullptr;
  QScrollArea* collectionView_ = nullptr;
  QWidget* gridView_ = nullptr;
  QWidget* bottomView_ = nullptr;
  QWidget* topView_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* countLabel_ = nullptr;
  app::KRButton* closeBtn_ = nullptr;
  app::KRButton* doneBtn_ = nullptr;
  platform::LifetimeGuard guard_;  // declared last: delayed loads end first
};

}  // namespace camclient::multiscreen
