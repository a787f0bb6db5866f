/*
 * Shows a strip of icon buttons and turns their clicks into delegate calls. One index ties
 * everything together: it selects the row in kButtons, the slot in btnArray_ and the tag that
 * controlAction switches on. controlAction itself changes no icon; that happens through
 * setButtonSelected, which updateIconAtIndex, playIcon and pauseIcon use. Positions are recomputed
 * from the table at each resize.
 */
#include "home/BottomControlView.h"

#include <QPainter>

#include "app/AppResources.h"
#include "app/NSColorHex.h"

namespace camclient::home {

namespace {

constexpr int kStripHeight = 48;
constexpr int kButtonSide = 24;

// Row order is tied to the tag constants: PlayStop, for example, must index the row with the stop
// and play icons. A row may name the same icon twice, as the screenshot one does, and then
// selection does not change the picture.
struct ButtonPlace {
  const char* normalIcon;
  const char* selectedIcon;
  bool fromLeft;  // the offset is from the strip's left edge, else its right
  int offset;     // distance of the button's near edge from that strip edge
};

// By tag.
constexpr std::array<ButtonPlace, BottomControlView::kButtonCount> kButtons{{
    {"icon_speaker-on_dark_", "icon_speaker-off_dark_", false, 80},
    {"icon_screenshots_dark_", "icon_screenshots_dark_", false, 135},
    {"icon_stop_dark_", "icon_play_dark_", true, 25},
    {"icon_record_dark_", "icon_record_color_", false, 190},
    {"icon_full-screen_white_", "icon_small-screen_white_", false, 25},
}};

// The strip: the bar's colour, filled by hand since child widgets draw no
// background of their own.
class ToolStrip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), app::NSColorHex::colorWithRGB(app::HouseColor::kToolBar));
  }
};

}  // namespace

// An index out of range gives an empty name rather than null; the other results point to string
// literals and stay valid.
const char* BottomControlView::iconName(std::size_t index, bool selected) {
  if (index >= kButtonCount) return "";
  return selected ? kButtons[index].selectedIcon : kButtons[index].normalIcon;
}

BottomControlView::BottomControlView(QWidget* parent) : QWidget(parent) {
  setObjectName("BottomControlView");
  playControlView_ = new ToolStrip(this);
  playControlView_->setObjectName("playControlView");
  for (std::size_t i = 0; i < kButtonCount; ++i) {
    auto* button = new app::KRButton(playControlView_);
    button->setObjectName(QStringLiteral("btnArray%1").arg(i));
    button->resize(100, 100);
    button->setHasBorder(false);
    button->setCanSelected(false);
    button->setBgColor(Qt::transparent);
    button->setTitle({});
    button->setSelected(false);
    // controlAction recognises the button by this tag alone.
    button->setTag(static_cast<std::int64_t>(i));
    const QPixmap icon = app::appImage(kButtons[i].normalIcon);
    button->setDefaultImage(icon);
    button->setNormalImage(icon);
    button->updateButtonApperaceWithState(app::DKRBAnswerButton::Normal);
    // Replaces the 100 by 100 size set above; placeButtons relies on this side when it measures
    // from the right edge.
    button->setFixedSize(kButtonSide, kButtonSide);
    connect(button, &app::KRButton::clicked, this, [this, button] { controlAction(button); });
    btnArray_[i] = button;
  }
  placeButtons();
}

// Without a delegate a click is dropped, and so is one with an unknown tag.
void BottomControlView::controlAction(app::KRButton* sender) {
  if (!sender || !delegate_) return;
  switch (sender->tag()) {
    case Mute:
      delegate_->BottomControlViewMuteAction();
      break;
    case Snapshot:
      delegate_->BottomControlViewSnapAction();
      break;
    case PlayStop:
      delegate_->BottomControlViewPlayAction();
      break;
    case Record:
      delegate_->BottomControlViewRecordAction();
      break;
    case FullScreen:
      delegate_->BottomControlViewFullScreenAction();
      break;
    default:
      break;
  }
}

// The index must be below kButtonCount, since the array access is unchecked. The button is
// refreshed in its Normal state, so the selected icon has to be installed as the normal image to
// show.
void BottomControlView::setButtonSelected(std::size_t index, bool selected) {
  app::KRButton* button = btnArray_[index];
  button->setSelected(selected);
  button->setNormalImage(app::appImage(iconName(index, selected)));
  button->updateButtonApperaceWithState(app::DKRBAnswerButton::Normal);
}

// Flips the current selection, so two calls restore the first icon; an index out of range is
// ignored.
void BottomControlView::updateIconAtIndex(std::size_t index) {
  if (index >= kButtonCount) return;
  setButtonSelected(index, !btnArray_[index]->selected());
}

// Selected means the play icon is displayed, and pauseIcon brings back the stop icon.
void BottomControlView::playIcon() { setButtonSelected(PlayStop, true); }

void BottomControlView::pauseIcon() { setButtonSelected(PlayStop, false); }

void BottomControlView::placeButtons() {
  playControlView_->setGeometry(0, 0, width(), kStripHeight);
  const int stripWidth = playControlView_->width();
  const int top = (kStripHeight - kButtonSide) / 2;
  for (std::size_t i = 0; i < kButtonCount; ++i) {
    const ButtonPlace& place = kButtons[i];
    // For a strip 600 wide, the speaker button lands at 600 - 80 - 24 = 496 and the stop button at
    // 25. The record button, leftmost of those placed from the right, clears the stop button's
    // edge at 49 from a width of 263 up.
    const int left = place.fromLeft ? place.offset : stripWidth - place.offset - kButtonSide;
    btnArray_[i]->move(left, top);
  }
}

void BottomControlView::resizeEvent(QResizeEvent*) { placeButtons(); }

// Covers the area outside the strip too, so a view taller than 48 keeps one colour.
void BottomControlView::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), app::NSColorHex::colorWithRGB(app::HouseColor::kToolBar));
}

}  // namespace camclient::home
