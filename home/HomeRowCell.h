// What the camera rows and the group rows of the main window's list share:
// the white card with its shadow strip, the name label, the darkened shade
// over the cover and the looping "playing" animation of the selected row.
//
// Layout (sizes in points, row 240 x 128): the card is the row inset by 7 at
// top and bottom and 12 at left and right; the cover covers the card but its
// bottom 28; the name sits 15 from the card's left and 5 above its bottom,
// 20 high, reaching to `nameRightInset` from the card's right.
#pragma once

#include <QLabel>
#include <QWidget>

#include "app/BaseView.h"
#include "app/LottieView.h"

namespace camclient::home {

class HomeRowCell : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kRowSize{240, 128};

  app::BaseView* cellBackground() const { return cellBackground_; }
  QLabel* cameraName() const { return cameraName_; }
  QWidget* playShaowView() const { return playShaowView_; }
  // Made on first use, inside the shade.
  app::LottieView* AnimationView();
  bool hasAnimationView() const { return animationView_ != nullptr; }

  QSize sizeHint() const override { return kRowSize; }

  // The name's colour, for the selected row and for the others.
  static QColor selectedNameColor();
  static QColor nameColor();

 protected:
  HomeRowCell(int nameRightInset, QWidget* parent);

  // Selected: name in the main colour, shade shown, animation playing;
  // otherwise the name in the secondary colour, shade hidden, animation
  // stopped.
  void showSelected(bool selected);
  // The cover's place in the card.
  QRect coverRect() const;
  // Places the cover widget of the subclass under the shade.
  void placeCover(QWidget* cover);
  // Lays out the row now (subclasses call it at the end of their
  // constructor, so a row that is painted without being shown is laid out).
  void relayout();
  // Lays out the subclass's own elements, after the shared ones.
  virtual void layoutRow() {}

  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int nameRightInset_;
  app::BaseView* cellBackground_ = nullptr;
  QLabel* cameraName_ = nullptr;
  QWidget* cover_ = nullptr;
  app::RoundedFillView* playShaowView_ = nullptr;
  app::LottieView* animationView_ = nullptr;
};

}  // namespace camclient::home
