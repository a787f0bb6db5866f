/*
 * Builds a fixed-size card from nested widgets and refills it in place whenever setModel hands it
 * a camera. The picture, name and badge sit on the inner card, while a transparent button over the
 * whole item takes the clicks. A model passes through setCameraID, which reads the registry and
 * the cover file, and then sets the badge, whose look follows its button state. A click changes
 * nothing here: it only runs the stored block.
 */
#include "multiscreen/SelectionItem.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>

#include "app/AppResources.h"
#include "app/NSColorHex.h"
#include "app/TextLabel.h"
#include "app/WidgetBackground.h"
#include "home/CoverImages.h"
#include "model/registry/CamerasManager.h"
#include "platform/QBCacheFileManager.h"
#include "session/UZImage.h"

namespace camclient::multiscreen {
namespace {

using app::NSColorHex;

constexpr int kBadgeSize = 20;

// Falls back to the default image when there is no path, when the file is missing, and when the
// file exists but does not decode.
QImage coverImageFor(const std::string& cameraID) {
  const std::string path = home::CoverImages::coverPathOfCamera(cameraID);
  if (!path.empty() && platform::QBCacheFileManager::isFileExists(path)) {
    QImage image(QString::fromStdString(path));
    if (!image.isNull()) return image;
  }
  return app::appImage(QStringLiteral("default_image_")).toImage();
}

}  // namespace

SelectionItem::SelectionItem(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SelectionItem"));
  setFixedSize(kItemSize);

  bgView_ = new QWidget(this);
  bgView_->setObjectName(QStringLiteral("bgView"));
  // In the 205 × 128 item the card is 197 × 118 at (4, 4), which leaves 6 pixels below it for the
  // shadow's offset and blur.
  bgView_->setGeometry(4, 4, kItemSize.width() - 8, kItemSize.height() - 10);
  app::setBackgroundColor(bgView_, Qt::white);
  auto* shadow = new QGraphicsDropShadowEffect(bgView_);
  shadow->setColor(NSColorHex::colorWithRGB_alpha(app::HouseColor::kDarkText, 0.3));
  shadow->setBlurRadius(3);
  shadow->setOffset(0, 3);  // (0, −3) in a flipped-up coordinate system: below the card
  bgView_->setGraphicsEffect(shadow);

  cover_ = new QLabel(bgView_);
  cover_->setObjectName(QStringLiteral("cover"));
  cover_->setGeometry((bgView_->width() - kCoverSize.width()) / 2, 3, kCoverSize.width(),
                      kCoverSize.height());

  name_ = app::makeTextLabel(bgView_, 13, NSColorHex::colorWithRGB(app::HouseColor::kDarkText),
                             Qt::AlignLeft | Qt::AlignVCenter);
  name_->setObjectName(QStringLiteral("name"));
  // The width stops short of the badge: 197 - 16 - 20 - 6 = 155, so the name ends at x = 163 and
  // the badge starts at 171.
  name_->setGeometry(8, kCoverSize.height() + 6, bgView_->width() - 16 - kBadgeSize - 6, 20);

  configBadge();

  // Created last, so it stacks above the card and receives clicks anywhere on the item.
  clickSurface_ = new app::KRButton(this);
  clickSurface_->setObjectName(QStringLiteral("selectCellButton"));
  clickSurface_->setGeometry(rect());
  clickSurface_->setBgColor(Qt::transparent);
  clickSurface_->setCanSelected(false);
  clickSurface_->setTitle(QString());
  clickSurface_->updateButtonApperaceWithState(0);
  connect(clickSurface_, &QAbstractButton::clicked, this, [this] { selectCellAction(); });
}

void SelectionItem::configBadge() {
  selBtn_ = new app::KRButton(bgView_);
  selBtn_->setObjectName(QStringLiteral("selBtn"));
  selBtn_->setCanSelected(false);
  selBtn_->setCannotHover(true);
  selBtn_->setHasBorder(true);
  selBtn_->setTitleFontSize(12);
  const QColor ring = NSColorHex::colorWithRGB(0x5C737B);
  // Half of the 20-pixel badge, which makes it a circle.
  selBtn_->setCornerNormalRadius(10);
  selBtn_->setCornerHoverRadius(10);
  selBtn_->setCornerHighlightRadius(10);
  selBtn_->setCornerSelectedRadius(10);
  selBtn_->setBorderNormalWidth(2);
  selBtn_->setBorderHoverWidth(2);
  selBtn_->setBorderHighlightWidth(2);
  selBtn_->setBorderSelectedWidth(0);
  selBtn_->setBorderNormalColor(ring);
  selBtn_->setBorderHoverColor(ring);
  selBtn_->setBorderHighlightColor(ring);
  selBtn_->setBorderSelectedColor(Qt::transparent);
  selBtn_->setTitleColor(Qt::white);
  selBtn_->setBgColor(Qt::white);
  selBtn_->setBackgroundSelectedColor(NSColorHex::mainColor());
  // Takes its row from name_, so the constructor must place that label before it calls
  // configBadge.
  selBtn_->setGeometry(bgView_->width() - 6 - kBadgeSize, name_->y(), kBadgeSize, kBadgeSize);
  // Clicks go to the item's click surface.
  selBtn_->setAttribute(Qt::WA_TransparentForMouseEvents);
  selBtn_->updateButtonApperaceWithState(0);
}

void SelectionItem::setModel(const selectionModel& model) {
  setCameraID(model.cameraID);
  if (model.isSelected)
    setSelectedWithIndex(model.playIndex);
  else
    unselected();
}

void SelectionItem::setCameraID(const std::string& cameraID) {
  auto record = model::CamerasManager::sharedInstance().cameraInfomation(cameraID);
  name_->setText(QString::fromStdString(record->devAliasName().value_or(std::string())));
  cover_->setPixmap(QPixmap::fromImage(session::UZImage::resizeImage1_forSize(
      coverImageFor(cameraID), kCoverSize.width(), kCoverSize.height())));
}

void SelectionItem::setSelectedWithIndex(std::int64_t slot) {
  selBtn_->setTitle(QString::number(slot));
  selBtn_->setButtonState(app::DKRBAnswerButton::Selected);
}

// The old slot number stays as the title, but white text on the white normal background does not
// show.
void SelectionItem::unselected() { selBtn_->setButtonState(app::DKRBAnswerButton::Normal); }

void SelectionItem::selectCellAction() {
  // The argument is empty, so the block must know from its own captures which item was clicked.
  if (selection_) selection_(std::any());
}

}  // namespace camclient::multiscreen
