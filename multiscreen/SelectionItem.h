// One camera of the group editor's grid: a card with the camera's cover
// picture and name and a round slot badge (filled with the slot number while
// the camera is picked, an empty ring otherwise). A click anywhere on the
// item runs its selection block. The item keeps neither the model nor the
// camera id: the editor hands it the model again on every reload.
#pragma once

#include <QLabel>
#include <QWidget>
#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "app/KRButton.h"

namespace camclient::multiscreen {

// One selectable camera of the editor.
struct selectionModel {
  bool isSelected = false;
  std::int64_t playIndex = 0;  // its slot 1 to 4; 0 while not selected
  std::string cameraID;
};

class SelectionItem : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kItemSize{205, 128};
  static constexpr QSize kCoverSize{190, 88};

  explicit SelectionItem(QWidget* parent = nullptr);

  void setModel(const selectionModel& model);
  // Shows the camera's registry name and its cover picture (or the default
  // image) fitted to 190 × 88.
  void setCameraID(const std::string& cameraID);
  void setSelectedWithIndex(std::int64_t slot);
  void unselected();
  void selectCellAction();
  void setSelection(std::function<void(const std::any&)> block) { selection_ = std::move(block); }

  QLabel* cover() const { return cover_; }
  QLabel* name() const { return name_; }
  QWidget* bgView() const { return bgView_; }
  app::KRButton* selBtn() const { return selBtn_; }

 private:
  void configBadge();

  std::function<void(const std::any&)> selection_;
  QWidget* bgView_ = nullptr;
  QLabel* cover_ = nullptr;
  QLabel* name_ = nullptr;
  app::KRButton* selBtn_ = nullptr;
  app::KRButton* clickSurface_ = nullptr;
};

}  // namespace camclient::multiscreen
