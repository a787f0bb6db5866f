// The application's standard button: a DKRBAnswerButton with setters that
// give all four looks one corner radius, border width, background colour or
// title colour in a single call. The radius and width setters switch the
// border on and selection off (each applying the current look) and store the
// new values without applying them: they show at the next look change.
#pragma once

#include <cstdint>

#include "app/DKRBAnswerButton.h"

namespace camclient::app {

class KRButton : public DKRBAnswerButton {
  Q_OBJECT

 public:
  explicit KRButton(QWidget* parent = nullptr);

  // Radius r in all four looks, border width 0.
  void setCorRadis(double r);
  double corRadis() const { return corRadis_; }
  // Radius r with border width 1.0.
  void setCorRadisWithBord(double r);
  // Radius r with the given border width.
  void setCorRadisWithBord_Bord(double r, std::int64_t width);
  double corRadisWithBord() const { return corRadisWithBord_; }
  void setBgColor(const QColor& color);
  QColor bgColor() const { return bgColor_; }
  void setTitleColor(const QColor& color);
  QColor titleColor() const { return titleColor_; }

 private:
  void setAllLooks(double radius, double width);

  double corRadis_ = 0;
  double corRadisWithBord_ = 0;
  QColor bgColor_;
  QColor titleColor_;
};

}  // namespace camclient::app
