// The button of the side bar's tabs: an image by name for the normal and the
// selected (or pressed) state, and a title in grey or in the accent colour.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <cstdint>

namespace camclient::app {

class TabbarBtn : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TabbarBtn(QWidget* parent = nullptr);

  // YES: the image named downImageName and the accent title colour; NO: the
  // image named normalImageName and the grey title colour.
  void setSelected(bool on);
  bool selected() const { return selected_; }
  // Colours the title (when it is not empty).
  void setFontColor(const QColor& color);
  QColor fontColor() const { return fontColor_; }
  void setDownImageName(const QString& name) { downImageName_ = name; }
  QString downImageName() const { return downImageName_; }
  void setNormalImageName(const QString& name) { normalImageName_ = name; }
  QString normalImageName() const { return normalImageName_; }
  void setTag(std::int64_t tag) { tag_ = tag; }
  std::int64_t tag() const { return tag_; }
  // Turns the drawn button about its centre (radians, counter-clockwise
  // positive), for the shake that points at the button.
  void setRotation(double radians);
  double rotation() const { return rotation_; }
  // The name of the image shown now.
  QString shownImageName() const { return shownImageName_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void showImageNamed(const QString& name);

  bool selected_ = false;
  std::int64_t tag_ = 0;
  QString downImageName_;
  QString normalImageName_;
  QString shownImageName_;
  QPixmap image_;
  QColor fontColor_;
  double rotation_ = 0;
};

}  // namespace camclient::app
