/*
 * Copies one value into the four per-look slots of DKRBAnswerButton, so that the button keeps the
 * same shape and colours whichever look the pointer handling selects.
 */
#include "app/KRButton.h"

namespace camclient::app {

KRButton::KRButton(QWidget* parent) : DKRBAnswerButton(parent) {}

void KRButton::setAllLooks(double radius, double width) {
  setHasBorder(true);
  setCanSelected(false);
  setCornerNormalRadius(radius);
  setCornerHoverRadius(radius);
  setCornerHighlightRadius(radius);
  setCornerSelectedRadius(radius);
  setBorderNormalWidth(width);
  setBorderHoverWidth(width);
  setBorderHighlightWidth(width);
  setBorderSelectedWidth(width);
}

void KRButton::setCorRadis(double r) {
  // Only corRadis_ is updated: corRadisWithBord() goes on returning its earlier value although the
  // looks now have border width 0.
  corRadis_ = r;
  setAllLooks(r, 0);
}

void KRButton::setCorRadisWithBord(double r) { setCorRadisWithBord_Bord(r, 1); }

void KRButton::setCorRadisWithBord_Bord(double r, std::int64_t width) {
  corRadisWithBord_ = r;
  setAllLooks(r, static_cast<double>(width));
}

void KRButton::setBgColor(const QColor& color) {
  // The four setters just store, so a button already on screen needs updateButtonApperaceWithState
  // or a look change to show the colour.
  bgColor_ = color;
  setBackgroundNormalColor(color);
  setBackgroundHoverColor(color);
  setBackgroundHighlightColor(color);
  setBackgroundSelectedColor(color);
}

void KRButton::setTitleColor(const QColor& color) {
  // This is the class's own single colour. The base's private array of the same name is reached
  // through the four setters below.
  titleColor_ = color;
  setNormalColor(color);
  setHoverColor(color);
  setHighlightColor(color);
  setSelectedColor(color);
}

}  // namespace camclient::app
