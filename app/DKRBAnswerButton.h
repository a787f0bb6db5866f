// The application's self-drawn button: four looks (normal, hover, highlight
// while pressed, selected), each with its own background, title, border and
// corner colours and sizes and an image. It follows the pointer itself,
// switches looks on entering, leaving, pressing and releasing, can toggle a
// selected state on each click, and sends its action (clicked()) itself, in a
// later turn of the event loop, when the mouse is released over it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <array>
#include <cstdint>

namespace camclient::app {

class DKRBAnswerButton : public QAbstractButton {
  Q_OBJECT

 public:
  // The looks, by the numbers of buttonState.
  enum State : std::uint64_t { Normal = 0, Hover = 1, Highlight = 2, Selected = 3 };

  explicit DKRBAnswerButton(QWidget* parent = nullptr);

  // Applies look s (0 to 3). Owners call it after changing colours, radii or
  // images, which the plain setters do not apply.
  void updateButtonApperaceWithState(std::uint64_t state);
  // Stores a different state, sets selected to (state == 3) and applies it.
  void setButtonState(std::uint64_t state);
  std::uint64_t buttonState() const { return buttonState_; }

  void setCanSelected(bool on);
  bool canSelected() const { return canSelected_; }
  void setHasBorder(bool on);
  bool hasBorder() const { return hasBorder_; }

  // The title, styled with normalColor.
  void setTitle(const QString& title);
  QString title() const { return title_; }
  // Restyles the title with the colour (font, spacing; see the .cpp).
  void setFontColor(const QColor& color);

  // The selected state; the look does not change.
  void setSelected(bool on) { selected_ = on; }
  bool selected() const { return selected_; }
  // A flag kept for the owner; the button never reads it.
  void setIsSelected(bool on) { isSelected_ = on; }
  bool isSelected() const { return isSelected_; }
  void setCannotHover(bool on) { cannotHover_ = on; }
  bool cannotHover() const { return cannotHover_; }
  void setNoSep(bool on) { noSep_ = on; }
  bool noSep() const { return noSep_; }
  void setHover(bool on) { hover_ = on; }
  bool hover() const { return hover_; }
  void setMouseUp(bool on) { mouseUp_ = on; }
  bool mouseUp() const { return mouseUp_; }
  void setTitleFontSize(double size) { titleFontSize_ = size; }
  double titleFontSize() const { return titleFontSize_; }
  void setDefaultImage(const QPixmap& image) { defaultImage_ = image; }
  QPixmap defaultImage() const { return defaultImage_; }
  void setTag(std::int64_t tag) { tag_ = tag; }
  std::int64_t tag() const { return tag_; }

  // The per-look values; setting one stores it only.
#define CAMCLIENT_LOOK_PROPERTY(Type, getter, Setter, field, index) \
  void Setter(const Type& value) { field[index] = value; }          \
  Type getter() const { return field[index]; }
#define CAMCLIENT_LOOK_PROPERTIES(Type, field, Prefix, prefix, Suffix)                            \
  CAMCLIENT_LOOK_PROPERTY(Type, prefix##Normal##Suffix, set##Prefix##Normal##Suffix, field, 0)    \
  CAMCLIENT_LOOK_PROPERTY(Type, prefix##Hover##Suffix, set##Prefix##Hover##Suffix, field, 1)      \
  CAMCLIENT_LOOK_PROPERTY(Type, prefix##Highlight##Suffix, set##Prefix##Highlight##Suffix, field, \
                          2)                                                                      \
  CAMCLIENT_LOOK_PROPERTY(Type, prefix##Selected##Suffix, set##Prefix##Selected##Suffix, field, 3)
  CAMCLIENT_LOOK_PROPERTIES(double, cornerRadius_, Corner, corner, Radius)
  CAMCLIENT_LOOK_PROPERTIES(double, borderWidth_, Border, border, Width)
  CAMCLIENT_LOOK_PROPERTIES(QColor, borderColor_, Border, border, Color)
  CAMCLIENT_LOOK_PROPERTIES(QColor, backgroundColor_, Background, background, Color)
#undef CAMCLIENT_LOOK_PROPERTIES
  // Title colours and images: normalColor, hoverImage, ...
#define CAMCLIENT_LOOK_VALUES(Type, field, Suffix)                                 \
  CAMCLIENT_LOOK_PROPERTY(Type, normal##Suffix, setNormal##Suffix, field, 0)       \
  CAMCLIENT_LOOK_PROPERTY(Type, hover##Suffix, setHover##Suffix, field, 1)         \
  CAMCLIENT_LOOK_PROPERTY(Type, highlight##Suffix, setHighlight##Suffix, field, 2) \
  CAMCLIENT_LOOK_PROPERTY(Type, selected##Suffix, setSelected##Suffix, field, 3)
  CAMCLIENT_LOOK_VALUES(QColor, titleColor_, Color)
  CAMCLIENT_LOOK_VALUES(QPixmap, image_, Image)
#undef CAMCLIENT_LOOK_VALUES
#undef CAMCLIENT_LOOK_PROPERTY

  // The title as it is drawn now: its colour (invalid while not styled), font
  // and letter spacing.
  QColor titleColorShown() const { return styledColor_; }
  QFont titleFontShown() const { return styledFont_; }
  qreal titleSpacingShown() const { return styledSpacing_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

  // The pointer handling of the looks, for subclasses that add to it.
  void handleEnter();
  void handleLeave();
  void handlePress();
  void handleRelease(bool inside);

 private:
  void sendAction();

  bool canSelected_ = true;
  bool hasBorder_ = false;
  bool isSelected_ = false;
  bool cannotHover_ = false;
  bool noSep_ = false;
  bool selected_ = false;
  bool hover_ = false;
  bool mouseUp_ = false;
  std::uint64_t buttonState_ = Normal;
  std::int64_t tag_ = 0;
  double titleFontSize_ = 0;
  std::array<double, 4> cornerRadius_{0, 0, 0, 0};
  std::array<double, 4> borderWidth_{1, 1, 1, 2};
  std::array<QColor, 4> borderColor_;
  std::array<QColor, 4> titleColor_;
  std::array<QColor, 4> backgroundColor_;
  std::array<QPixmap, 4> image_;
  QPixmap defaultImage_;

  // What is drawn: the look applied last and the styled title.
  double layerRadius_ = 0;
  double layerBorderWidth_ = 0;
  QColor layerBorderColor_ = Qt::transparent;
  QColor layerBackground_ = Qt::transparent;
  QPixmap shownImage_;
  QString title_;
  QColor styledColor_;
  QFont styledFont_;
  qreal styledSpacing_ = 0;
};

}  // namespace camclient::app
