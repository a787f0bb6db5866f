/*
 * Positions its parts by hand instead of with a layout: placeParts works from the view's size and
 * the current text widths, so it runs after construction, after each new count text and on each
 * resize. The view has no timer. The host pushes the seconds in through setCountMsg and gets
 * continue clicks back through the btnPressed block, while the info button opens a popup that is
 * built once and reused.
 */
#include "app/CountDownView.h"

#include <QVBoxLayout>
#include <climits>

#include "app/AppResources.h"
#include "app/KRButton.h"
#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/TextLabel.h"
#include "app/WhyStopVC.h"

namespace camclient::app {
namespace {

constexpr int kInfoSide = 24;
constexpr int kInfoLeft = 8;
constexpr int kLabelGap = 5;
constexpr int kTimeGap = 2;
constexpr int kLabelHeight = 15;
constexpr QSize kContinueSize{80, 15};
constexpr int kContinueRight = 5;

// The leading integer of a text, as the platform reads it: blanks skipped, an
// optional sign, then digits; 0 when there are none; clamped to the range.
long long integerValue(const QString& text) {
  // For example " 12s" gives 12, "-3x" gives -3, and "abc" or "- 5" gives 0.
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i].unicode() - '0';
    // Tested before the multiplication, so value never overflows. At 922337203685477580 a next
    // digit of 7 still passes and gives LLONG_MAX exactly, while 8 is clamped.
    if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The two buttons: no border, no toggling, clear in all looks, titles in the
// main colour.
DKRBAnswerButton* makeButton(const char* name, QWidget* parent) {
  auto* button = new KRButton(parent);
  button->setObjectName(name);
  button->setBgColor(Qt::transparent);
  button->setTitleColor(NSColorHex::mainColor());
  button->setCanSelected(false);
  button->setHasBorder(false);
  return button;
}

}  // namespace

CountDownView::CountDownView(QWidget* parent)
    : RoundedFillView(NSColorHex::colorWithRGB_alpha(HouseColor::kDarkText, 0.4), 2, parent) {
  initUI();
}

void CountDownView::initUI() {
  infoBtn_ = makeButton("infoBtn", this);
  const QPixmap tip = appImage("icon_tip_mid-white");
  // The same picture for all four looks, so the info button does not change under the mouse or
  // when pressed.
  infoBtn_->setNormalImage(tip);
  infoBtn_->setHoverImage(tip);
  infoBtn_->setHighlightImage(tip);
  infoBtn_->setSelectedImage(tip);
  infoBtn_->setTitle("");
  infoBtn_->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  connect(infoBtn_, &QAbstractButton::clicked, this, [this] { infoAction(infoBtn_); });

  stopLabel_ = makeTextLabel(this, 12, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
  stopLabel_->setObjectName("stopLabel");
  stopLabel_->setText("Stop after");
  timeLabel_ = makeTextLabel(this, 12, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
  timeLabel_->setObjectName("timeLabel");
  timeLabel_->setText("10s");

  continueBtn_ = makeButton("continueBtn", this);
  continueBtn_->setTitleFontSize(12);
  continueBtn_->setTitle(localizedString("common_continue"));
  continueBtn_->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  connect(continueBtn_, &QAbstractButton::clicked, this, &CountDownView::btnAction);
  placeParts();
}

// Keeps the raw text for countMsg() and shows only the parsed number: "9" gives "Stop after 9s",
// while "0", "-1" and an empty text give "Have stopped" with the seconds hidden. The parts are
// placed last because the label widths depend on the new texts.
void CountDownView::setCountMsg(const QString& text) {
  countMsg_ = text;
  const long long seconds = integerValue(text);
  timeLabel_->setText(QStringLiteral("%1s").arg(seconds));
  stopLabel_->setText(seconds <= 0 ? QStringLiteral("Have stopped") : QStringLiteral("Stop after"));
  timeLabel_->setHidden(seconds <= 0);
  placeParts();
}

void CountDownView::btnAction() {
  // Calling an empty std::function throws, so a click without a block set is ignored.
  if (btnPressed_) btnPressed_();
}

QWidget* CountDownView::popOver() {
  // The QPointer turns null if the popup is destroyed, and the next call then builds a new one. As
  // a child of this view the popup is also destroyed with it, although it is a window of its own.
  if (!popOver_) {
    // A transient popup: it closes when the user clicks elsewhere.
    popOver_ = new QWidget(this, Qt::Popup);
    popOver_->setObjectName("popOver");
    popOver_->setAutoFillBackground(true);
    QPalette palette = popOver_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    popOver_->setPalette(palette);
    auto* layout = new QVBoxLayout(popOver_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WhyStopVC(popOver_));
  }
  return popOver_;
}

void CountDownView::infoAction(QWidget* sender) {
  QWidget* anchor = sender ? sender : this;
  QWidget* popover = popOver();
  // The size must be settled first, because centring uses the popup's width. The popup is a
  // top-level window, so the position is in global coordinates. With a 24 px button at global x
  // 100 the centre is 112, and a 200 px popup starts at x 12.
  popover->adjustSize();
  const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
  popover->move(below.x() - popover->width() / 2, below.y());
  popover->show();
}

// The info button, the stop text and the seconds from the left, the continue
// button at the right, all centred vertically.
void CountDownView::placeParts() {
  // At a height of 30 the middle is 15, so the info button's top is 3 and the labels' top is 8 (15
  // / 2 rounds down to 7).
  const int middle = height() / 2;
  infoBtn_->setGeometry(kInfoLeft, middle - kInfoSide / 2, kInfoSide, kInfoSide);
  const int stopWidth = stopLabel_->fontMetrics().horizontalAdvance(stopLabel_->text()) + 1;
  // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1: the
  // info button ends at 31 and this label starts at 37. The time label is placed from this one, so
  // the order matters.
  stopLabel_->setGeometry(infoBtn_->geometry().right() + 1 + kLabelGap, middle - kLabelHeight / 2,
                          stopWidth, kLabelHeight);
  const int timeWidth = timeLabel_->fontMetrics().horizontalAdvance(timeLabel_->text()) + 1;
  timeLabel_->setGeometry(stopLabel_->geometry().right() + 1 + kTimeGap, middle - kLabelHeight / 2,
                          timeWidth, kLabelHeight);
  continueBtn_->setGeometry(width() - kContinueRight - kContinueSize.width(),
                            middle - kContinueSize.height() / 2, kContinueSize.width(),
                            kContinueSize.height());
}

void CountDownView::resizeEvent(QResizeEvent* event) {
  RoundedFillView::resizeEvent(event);
  placeParts();
}

}  // namespace camclient::app
