/*
 * Shows two tabs side by side and keeps the selection, the tab colours and the accent bars in
 * step. Clicks and phoneType() all end in select(), which runs the closure of the chosen mode and
 * then moves the selection. The start state is set directly in makeBtns(), and placeParts() works
 * out the geometry again whenever the view is resized.
 */
#include "app/LoginTypeView.h"

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/RoundedFillView.h"

namespace camclient::app {
namespace {

constexpr int kBottomGap = 10;
constexpr QSize kBarSize{40, 2};
constexpr int kBarGap = 2;
constexpr std::uint32_t kLightGrey = 0x95A5AD;

DKRBAnswerButton* makeTab(const char* name, const QString& title, QWidget* parent) {
  auto* tab = new DKRBAnswerButton(parent);
  tab->setObjectName(name);
  tab->setHasBorder(false);
  tab->setNoSep(true);
  tab->setCanSelected(false);
  tab->setBackgroundNormalColor(Qt::transparent);
  tab->setBackgroundHighlightColor(Qt::transparent);
  tab->setBackgroundHoverColor(Qt::transparent);
  tab->setBackgroundSelectedColor(Qt::transparent);
  tab->setNormalColor(NSColorHex::colorWithRGB(kLightGrey));
  tab->setHoverColor(NSColorHex::mainColorWithAlpha(0.4));
  tab->setHighlightColor(NSColorHex::mainColor());
  tab->setSelectedColor(NSColorHex::mainColor());
  tab->setTitleFontSize(13);
  tab->setTitle(title);
  tab->updateButtonApperaceWithState(tab->buttonState());
  return tab;
}

QWidget* makeBar(const char* name, QWidget* parent) {
  auto* bar = new RoundedFillView(NSColorHex::mainColor(), 0, parent);
  bar->setObjectName(name);
  return bar;
}

}  // namespace

LoginTypeView::LoginTypeView(QWidget* parent) : QWidget(parent) { makeBtns(); }

void LoginTypeView::makeBtns() {
  emailBtn_ = makeTab("emailBtn", localizedString("login_email"), this);
  phoneBtn_ = makeTab("phoneBtn", localizedString("login_phone_number"), this);
  connect(emailBtn_, &QAbstractButton::clicked, this, [this] { EmailBtnPress(emailBtn_); });
  connect(phoneBtn_, &QAbstractButton::clicked, this, [this] { PhoneBtnPress(phoneBtn_); });
  // Set directly and not through select(), so this first selection runs no closure; none can have
  // been stored while the constructor is still running.
  emailBtn_->setIsSelected(true);
  emailBtn_->setButtonState(DKRBAnswerButton::Selected);
  indicatorView_ = makeBar("indicatorView", this);
  indicatorView_right_ = makeBar("indicatorView_right", this);
  indicatorView_right_->hide();
  placeParts();
}

void LoginTypeView::EmailBtnPress(DKRBAnswerButton* sender) { select(sender, email_); }

void LoginTypeView::PhoneBtnPress(DKRBAnswerButton* sender) { select(sender, phoneNum_); }

// Acts like a click, so the phone closure runs too, and nothing happens when that tab is already
// selected.
void LoginTypeView::phoneType() { PhoneBtnPress(phoneBtn_); }

void LoginTypeView::select(DKRBAnswerButton* pressed, const std::function<void()>& closure) {
  if (!pressed || pressed->isSelected()) return;
  // The closure runs while the old tab is still marked as selected, so code in it sees the state
  // before the switch. An empty std::function would throw when called, hence the test.
  if (closure) closure();
  DKRBAnswerButton* other = pressed == emailBtn_ ? phoneBtn_ : emailBtn_;
  pressed->setIsSelected(true);
  pressed->setButtonState(DKRBAnswerButton::Selected);
  other->setIsSelected(false);
  other->setButtonState(DKRBAnswerButton::Normal);
  indicatorView_->setVisible(pressed == emailBtn_);
  indicatorView_right_->setVisible(pressed == phoneBtn_);
}

// Left tab from the left edge to the middle, right tab from the middle to the
// right edge, both ending 10 above the bottom; each bar 2 below its tab.
void LoginTypeView::placeParts() {
  const int middle = width() / 2;
  // For a height of 50 the tabs are 40 high and the bars start at 42; the clamp keeps a height
  // under 10 from giving a negative size.
  const int tabHeight = std::max(0, height() - kBottomGap);
  emailBtn_->setGeometry(0, 0, middle, tabHeight);
  phoneBtn_->setGeometry(middle, 0, width() - middle, tabHeight);
  const auto barUnder = [&](const QWidget* tab) {
    // With a width of 301 the tabs are 150 and 151 wide, so the centred bars start at x = 55 and
    // 150 + 55 = 205.
    return QRect(tab->x() + (tab->width() - kBarSize.width()) / 2, tabHeight + kBarGap,
                 kBarSize.width(), kBarSize.height());
  };
  indicatorView_->setGeometry(barUnder(emailBtn_));
  indicatorView_right_->setGeometry(barUnder(phoneBtn_));
}

void LoginTypeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeParts();
}

}  // namespace camclient::app
