/*
 * Builds a strip of buttons, tracks which view button is selected and passes presses on to the
 * owner's closures. View buttons go through itembtnClicked(), which moves lastSelectBtn_ and then
 * reports the tag; the other two open popups that are built on first use and reported from inside.
 * A snapshot notification takes a separate path: scheduleShake() queues a delayed task on the main
 * queue, and that task starts the shake if the view still exists.
 */
#include "home/SideTabView.h"

#include <QVBoxLayout>
#include <chrono>

#include "app/AppResources.h"
#include "home/VideoPlayerVC.h"
#include "platform/dispatch.h"

namespace camclient::home {

namespace {

constexpr int kTabSide = 48;
constexpr int kTabTop = 24;
constexpr int kTabGap = 12;
constexpr int kBottomGap = 24;

// The popup belongs to owner and takes over content, which arrives without a parent, so nothing
// here needs deleting by hand.
QWidget* makePopover(QWidget* owner, const char* name, QWidget* content) {
  // A transient popup: it closes when the user clicks elsewhere.
  auto* popover = new QWidget(owner, Qt::Popup);
  popover->setObjectName(QString::fromLatin1(name));
  popover->setAutoFillBackground(true);
  QPalette palette = popover->palette();
  palette.setColor(QPalette::Window, Qt::white);
  popover->setPalette(palette);
  auto* layout = new QVBoxLayout(popover);
  layout->setContentsMargins(0, 0, 0, 0);
  content->setParent(popover);
  layout->addWidget(content);
  return popover;
}

}  // namespace

SideTabView::SideTabView(QWidget* parent)
    : QWidget(parent), self_(std::make_shared<SideTabView*>(this)) {
  setObjectName(QStringLiteral("SideTabView"));
  view_ = new QWidget(this);
  view_->setObjectName(QStringLiteral("view"));
  // Tags start at 1 while selectItmeWithIndex() counts from 0: index 1 presses quadScrBtn_ and
  // reports 2.
  cameraBtn_ = makeTab("cameraBtn", 1, "icon_device_mid_", "icon_device_color_");
  quadScrBtn_ = makeTab("quadScrBtn", 2, "icon_quad-screen_mid_", "icon_quad-screen_color_");
  nineScrBtn_ = makeTab("nineScrBtn", 3, "icon_nine-screen_mid_", "icon_nine-screen_color_");
  nineScrBtn_->hide();
  // Not made by makeTab(), whose click handler would make this button the selected view.
  localBtn_ = new app::TabbarBtn(view_);
  localBtn_->setObjectName(QStringLiteral("localBtn"));
  localBtn_->setNormalImageName(QStringLiteral("icon_file_mid_"));
  localBtn_->setDownImageName(QStringLiteral("icon_file_mid_"));
  localBtn_->setSelected(false);
  connect(localBtn_, &QAbstractButton::clicked, this, [this] { localFileAction(localBtn_); });
  avatorBtn_ = new QPushButton(view_);
  avatorBtn_->setObjectName(QStringLiteral("avatorBtn"));
  avatorBtn_->setFlat(true);
  avatorBtn_->setIcon(app::appImage(QStringLiteral("icon_me_mid_")));
  avatorBtn_->setIconSize(QSize(24, 24));
  avatorBtn_->setFocusPolicy(Qt::NoFocus);
  connect(avatorBtn_, &QPushButton::clicked, this, [this] { avtorClick(avatorBtn_); });

  // Set directly rather than through itembtnClicked(), so the initial selection is not reported.
  cameraBtn_->setSelected(true);
  lastSelectBtn_ = cameraBtn_;

  // One loop has its key angles at 0, 25, 50, 75 and 100 ms. It ends at the angle it starts from,
  // so the three loops join without a jump and take 300 ms in all.
  shake_.setStartValue(kShakeAngle);
  shake_.setKeyValueAt(0.25, 0.0);
  shake_.setKeyValueAt(0.5, -kShakeAngle);
  shake_.setKeyValueAt(0.75, 0.0);
  shake_.setEndValue(kShakeAngle);
  shake_.setDuration(kShakeDurationMs);
  shake_.setLoopCount(kShakeRepeats);
  connect(&shake_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& angle) { localBtn_->setRotation(angle.toDouble()); });
  // The turn is an animation only: the button rests upright afterwards.
  connect(&shake_, &QVariantAnimation::finished, this, [this] { localBtn_->setRotation(0); });

  std::weak_ptr<SideTabView*> weak = self_;
  snapToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      kShowSnapAnimationNotificationName,
      // May run on the player's capture thread: it touches no view, it only schedules.
      [weak](const platform::Notification&) { scheduleShake(weak); });
  resize(kWidth, 480);
}

// The observer goes first, then the shared pointer: shakes already queued fail their lock() and do
// nothing.
SideTabView::~SideTabView() {
  platform::NotificationCenter::defaultCenter().removeObserver(snapToken_);
  self_.reset();
}

app::TabbarBtn* SideTabView::makeTab(const char* name, std::int64_t tag, const char* normalImage,
                                     const char* selectedImage) {
  auto* button = new app::TabbarBtn(view_);
  button->setObjectName(QString::fromLatin1(name));
  button->setTag(tag);
  button->setNormalImageName(QString::fromLatin1(normalImage));
  button->setDownImageName(QString::fromLatin1(selectedImage));
  button->setSelected(false);
  connect(button, &QAbstractButton::clicked, this, [this, button] { itembtnClicked(button); });
  return button;
}

void SideTabView::itembtnClicked(app::TabbarBtn* button) {
  if (!button) return;
  // Deselect before selecting: when the selected button is pressed again both lines act on the
  // same button, and the other order would leave it unselected.
  if (lastSelectBtn_) lastSelectBtn_->setSelected(false);
  button->setSelected(true);
  lastSelectBtn_ = button;
  if (itemAction_) itemAction_(int(button->tag()));
}

void SideTabView::selectItmeWithIndex(int index) {
  switch (index) {
    case 0:
      itembtnClicked(cameraBtn_);
      break;
    case 1:
      itembtnClicked(quadScrBtn_);
      break;
    case 2:
      itembtnClicked(nineScrBtn_);
      break;
    default:
      break;
  }
}

QWidget* SideTabView::popOver() {
  if (!popOver_) {
    aboutMe_ = new AboutMeVC();
    popOver_ = makePopover(this, "popOver", aboutMe_);
    aboutMe_->setTap([this] {
      // Without a sign-out closure the tap is ignored and the popover stays open.
      if (!avator_) return;
      popOver_->close();
      avator_();
    });
  }
  return popOver_;
}

QWidget* SideTabView::localPopOver() {
  if (!localPopOver_) {
    localFileType_ = new app::localFileTypeVC();
    localPopOver_ = makePopover(this, "localPopOver", localFileType_);
    // localFile_ is read when a choice is made, so the owner may set it after the chooser was
    // built. The popup closes even if no closure is set.
    auto choose = [this](int choice) {
      localPopOver_->close();
      if (localFile_) localFile_(choice);
    };
    localFileType_->setPicture([choose] { choose(kPicturesChoice); });
    localFileType_->setMovies([choose] { choose(kMoviesChoice); });
  }
  return localPopOver_;
}

void SideTabView::avtorClick(QWidget* sender) {
  // popOver() has to run first, since aboutMe_ is null until it has built the popover.
  QWidget* popover = popOver();
  aboutMe_->viewWillAppear();
  showAtRightEdge(popover, sender);
}

void SideTabView::localFileAction(QWidget* sender) { showAtRightEdge(localPopOver(), sender); }

void SideTabView::showAtRightEdge(QWidget* popover, QWidget* sender) {
  QWidget* anchor = sender ? sender : this;
  // The height used below must be the final one. A 100 px popover beside a 48 px button has its
  // top at 24 - 50 = -26, centred on the button's right edge.
  popover->adjustSize();
  const QPoint edge = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() / 2));
  popover->move(edge.x(), edge.y() - popover->height() / 2);
  popover->show();
}

void SideTabView::animationAction() { scheduleShake(self_); }

void SideTabView::scheduleShake(std::weak_ptr<SideTabView*> view) {
  platform::mainQueue().asyncAfter(std::chrono::milliseconds(kShakeDelayMs), [view] {
    if (const auto self = view.lock()) (*self)->beginShakeAnimation();
  });
}

void SideTabView::beginShakeAnimation() {
  // start() does nothing on a running animation, so it is stopped first to begin again from the
  // first angle.
  shake_.stop();
  shake_.start();
}

// The view buttons from the top, the avatar and the local-files button at
// the bottom, all centred in the strip.
void SideTabView::resizeEvent(QResizeEvent*) {
  view_->setGeometry(rect());
  const int left = (width() - kTabSide) / 2;
  int top = kTabTop;
  // Tops are 24, 84 and 144. A hidden button gets a place but takes no room; isHidden() looks at
  // the button's own flag, so this also works before the window is shown.
  for (auto* button : {cameraBtn_, quadScrBtn_, nineScrBtn_}) {
    button->setGeometry(left, top, kTabSide, kTabSide);
    if (!button->isHidden()) top += kTabSide + kTabGap;
  }
  // Counted up from the lower edge: at height 480 the avatar sits at 408 and the local-files
  // button at 348.
  const int bottom = height() - kBottomGap - kTabSide;
  avatorBtn_->setGeometry(left, bottom, kTabSide, kTabSide);
  localBtn_->setGeometry(left, bottom - kTabGap - kTabSide, kTabSide, kTabSide);
}

}  // namespace camclient::home
