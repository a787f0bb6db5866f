// The last row of the main window's group list: a light-blue rounded box
// reading "Create group"; a click anywhere on the box runs tapAction, which
// the main window sets to open the group editor for a new group.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

#include "app/KRButton.h"
#include "app/RoundedFillView.h"

namespace camclient::home {

class CreatGroupCell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 46;

  explicit CreatGroupCell(QWidget* parent = nullptr);

  void selectCellAction();
  void setTapAction(std::function<void()> block) { tapAction_ = std::move(block); }

  app::RoundedFillView* box() const { return box_; }
  QLabel* label() const { return label_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> tapAction_;
  app::RoundedFillView* box_ = nullptr;
  QLabel* label_ = nullptr;
  app::KRButton* clickSurface_ = nullptr;
};

}  // namespace camclient::home
