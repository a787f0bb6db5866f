/*
 * Builds a small panel of two white halves, the account name above and a sign-out row below. The
 * constructor creates the widgets once and leaves the name blank, so viewWillAppear has to run
 * before each showing to fill it. All geometry is set in resizeEvent. A transparent button covers
 * the whole lower half, and its clicks pass through click() to the tap_ callback.
 */
#include "home/AboutMeVC.h"

#include "app/AppResources.h"
#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/RoundedFillView.h"
#include "cloud/Login.h"
#include "platform/log.h"

namespace camclient::home {

namespace {

constexpr int kIcon = 24;
constexpr int kIconLeft = 12;
constexpr int kLabelHeight = 20;
constexpr int kLabelGap = 5;
constexpr int kSignOutLabelWidth = 80;
constexpr int kArrowRight = 8;

// The pixmap is stretched to the label's rectangle, so the geometry set in resizeEvent decides the
// drawn size, whatever the image's own. The parent owns the label.
QLabel* makeImage(const char* name, QWidget* parent) {
  auto* image = new QLabel(parent);
  image->setObjectName(QString::fromLatin1(name));
  image->setPixmap(app::appImage(QString::fromLatin1(name)));
  image->setScaledContents(true);
  return image;
}

QLabel* makeLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Under Qt's default, AutoText, a name that looks like HTML would be rendered as rich text.
  label->setTextFormat(Qt::PlainText);  // account names come from the cloud
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font = label->font();
  font.setPointSizeF(11);
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, app::NSColorHex::colorWithRGB(app::HouseColor::kDarkText));
  label->setPalette(palette);
  return label;
}

}  // namespace

AboutMeVC::AboutMeVC(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AboutMeVC"));
  // The separator colour shows through as the line between the halves.
  setAutoFillBackground(true);
  // A plain child widget does not paint its palette background unless auto-fill is on, so the line
  // needs both settings.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, app::NSColorHex::colorWithRGB(app::HouseColor::kSeparator));
  setPalette(palette);
  upperHalf_ = new app::RoundedFillView(Qt::white, 0, this);
  lowerHalf_ = new app::RoundedFillView(Qt::white, 0, this);
  meImage_ = makeImage("icon_me_mid_", upperHalf_);
  accountLabel_ = makeLabel("AccountLabel", upperHalf_);
  signOutImage_ = makeImage("icon_sign-out_", lowerHalf_);
  signOutLabel_ = makeLabel("signOutLabel", lowerHalf_);
  signOutLabel_->setText(app::localizedString("home_pop_signout"));
  arrowImage_ = makeImage("icon_direction_right_light_", lowerHalf_);
  signOutButton_ = new QPushButton(lowerHalf_);
  signOutButton_->setObjectName(QStringLiteral("signOutButton"));
  signOutButton_->setFlat(true);
  signOutButton_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  signOutButton_->setCursor(Qt::PointingHandCursor);
  connect(signOutButton_, &QPushButton::clicked, this, &AboutMeVC::click);
  // Qt delivers the resize event before the widget is first shown, and that places the children.
  resize(kViewSize);
}

void AboutMeVC::viewWillAppear() {
  accountLabel_->setText(
      QString::fromStdString(cloud::Login::curUsername().value_or(std::string())));
}

// Calling an empty std::function would throw, so a click without a callback is only logged.
void AboutMeVC::click() {
  platform::log::info("home", "click");
  if (tap_) tap_();
}

// Two white halves around a 1-point line across the vertical centre; in each
// half the icon 12 from the left and the label 5 right of it, centred 3
// below the half's centre.
void AboutMeVC::resizeEvent(QResizeEvent*) {
  const int line = 1;
  // An odd remainder goes to the lower half: a height of 96 gives 47 above, the line at 47, and 48
  // below.
  const int upper = (height() - line) / 2;
  upperHalf_->setGeometry(0, 0, width(), upper);
  lowerHalf_->setGeometry(0, upper + line, width(), height() - upper - line);
  // A negative labelWidth stretches the label to 5 short of the half's right edge. With a half 200
  // wide and 47 high, the middle is 23, the icon's top 11, and the label starts at 41, 16 with a
  // width of 154.
  auto placeRow = [&](QWidget* half, QLabel* icon, QLabel* label, int labelWidth) {
    const int middle = half->height() / 2;
    icon->setGeometry(kIconLeft, middle - kIcon / 2, kIcon, kIcon);
    const int left = kIconLeft + kIcon + kLabelGap;
    label->setGeometry(left, middle + 3 - kLabelHeight / 2,
                       labelWidth < 0 ? half->width() - kLabelGap - left : labelWidth,
                       kLabelHeight);
  };
  placeRow(upperHalf_, meImage_, accountLabel_, -1);
  placeRow(lowerHalf_, signOutImage_, signOutLabel_, kSignOutLabelWidth);
  // At a width of 200 the arrow starts at 168, clear of the sign-out label, which ends at 121.
  arrowImage_->setGeometry(lowerHalf_->width() - kArrowRight - kIcon,
                           lowerHalf_->height() / 2 - kIcon / 2, kIcon, kIcon);
  signOutButton_->setGeometry(lowerHalf_->rect());
  // Must stay above the icon, label and arrow so that the entire row is clickable.
  signOutButton_->raise();
}

}  // namespace camclient::home
