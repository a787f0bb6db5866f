/*
 * Draws a translucent pad with four arrow buttons and turns presses into camera moves. One table,
 * indexed by the arrow's tag, supplies each button's name, images and direction text. Clicks and
 * the buttons' touch-down callback both end in touchDownAction, which looks the direction up and
 * sends it for the camera id held at that moment. Changing that id therefore redirects the next
 * move without rebuilding the arrows.
 */
#include "home/PtzControlView.h"

#include <QPainter>
#include <QPainterPath>

#include "app/AppResources.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "model/app/AppVariable.h"

namespace camclient::home {

namespace {

constexpr int kArrowSide = 28;
constexpr int kArrowInset = 5;
constexpr double kArrowRadius = 14;

// The position in kArrows is the tag, so the rows must keep the order of the Tag enum: placeArrows
// positions the buttons by enum name, while images and directions follow the row.
struct ArrowPlace {
  const char* name;
  const char* normalImage;
  const char* highlightImage;
  const char* direction;
};

// By tag.
constexpr std::array<ArrowPlace, 4> kArrows{{
    {"up", "icon_direction_up_light_", "icon_direction_up_color_", "10"},
    {"left", "icon_direction_left_light_", "icon_direction_left_color_", "8"},
    {"down", "icon_direction_down_light_", "icon_direction_down_color_", "11"},
    {"right", "icon_direction_right_light_", "icon_direction_right_color_", "9"},
}};

}  // namespace

// The range check comes before the cast to an unsigned index. Tag 1 gives "8", while -1 or 4 gives
// an empty text.
std::string_view PtzControlView::directionForTag(std::int64_t tag) {
  if (tag < 0 || tag >= static_cast<std::int64_t>(kArrows.size())) return {};
  return kArrows[static_cast<std::size_t>(tag)].direction;
}

PtzControlView* PtzControlView::initWithFrame_cameraID(QRect frame, std::string_view cameraID,
                                                       QWidget* parent) {
  return new PtzControlView(frame, cameraID, parent);
}

PtzControlView::PtzControlView(QRect frame, std::string_view cameraID, QWidget* parent)
    : QWidget(parent), cameraID_(cameraID) {
  setObjectName("PtzControlView");
  // The arrows do not exist yet. Qt holds back the resize event of a widget not yet shown, so
  // placeArrows does not run here on null pointers.
  setGeometry(frame);
  cornerRadius_ = frame.width() / 2.0;
  // The fallback is taken once, at creation; an empty id given later to setCameraID stays empty.
  if (cameraID_.empty())
    cameraID_ = model::AppVariable::sharedInstance().currentCameraId().value_or("");
  for (std::size_t i = 0; i < kArrows.size(); ++i) {
    auto* arrow = new app::TouchDownBtn(this);
    arrow->setObjectName(QStringLiteral("ptz_%1").arg(kArrows[i].name));
    arrow->setFixedSize(kArrowSide, kArrowSide);
    arrow->setHasBorder(true);
    arrow->setCanSelected(false);
    arrow->setBackgroundNormalColor(Qt::white);
    arrow->setBackgroundSelectedColor(Qt::white);
    arrow->setCornerNormalRadius(kArrowRadius);
    arrow->setCornerHoverRadius(kArrowRadius);
    arrow->setCornerHighlightRadius(kArrowRadius);
    arrow->setCornerSelectedRadius(kArrowRadius);
    const QPixmap normal = app::appImage(kArrows[i].normalImage);
    arrow->setNormalImage(normal);
    arrow->setHoverImage(normal);
    arrow->setSelectedImage(normal);
    arrow->setHighlightImage(app::appImage(kArrows[i].highlightImage));
    arrow->setTag(static_cast<std::int64_t>(i));
    arrow->updateButtonApperaceWithState(app::DKRBAnswerButton::Normal);
    // The callback passes only the tag, whereas the click below passes the button, from which
    // directAction reads the same tag.
    arrow->setTouchDown([this](std::int64_t tag) { touchDownAction(tag); });
    connect(arrow, &app::TouchDownBtn::clicked, this, [this, arrow] { directAction(arrow); });
    arrows_[i] = arrow;
  }
  // Needs all four entries of arrows_ filled, because it uses each without a null check.
  placeArrows();
}

void PtzControlView::directAction(app::TouchDownBtn* sender) {
  if (sender) touchDownAction(sender->tag());
}

void PtzControlView::touchDownAction(std::int64_t tag) {
  const std::string_view direction = directionForTag(tag);
  // An empty direction marks an unknown tag, so no request goes out for it.
  if (direction.empty()) return;
  // The answer is not looked at: a lost move is sent again by the next press or tick.
  cloud::PlayViewDataManager::sharedInstance().cameraPtzControl_direction(cameraID_, direction);
}

// Each arrow is centred on its edge, 5 pixels in. On a 120 by 120 pad, up is at (46, 5), left at
// (5, 46), down at (46, 87) and right at (87, 46).
void PtzControlView::placeArrows() {
  const int w = width();
  const int h = height();
  arrows_[Up]->move((w - kArrowSide) / 2, kArrowInset);
  arrows_[Left]->move(kArrowInset, (h - kArrowSide) / 2);
  arrows_[Down]->move((w - kArrowSide) / 2, h - kArrowInset - kArrowSide);
  arrows_[Right]->move(w - kArrowInset - kArrowSide, (h - kArrowSide) / 2);
}

void PtzControlView::resizeEvent(QResizeEvent*) { placeArrows(); }

void PtzControlView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The radius is half the width at creation, so a square frame gives a circle; a later resize
  // moves the arrows but keeps this radius.
  path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  QColor disc = Qt::white;
  disc.setAlphaF(0.2f);
  painter.fillPath(path, disc);
}

}  // namespace camclient::home
