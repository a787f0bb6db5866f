/*
 * Fills itself white and shows a placeholder image with a line of text below it. Both children are
 * made once in initUI and belong to the widget; placeParts positions them there and on every
 * resize.
 */
#include "app/KRNoDataView.h"

#include "app/AppResources.h"
#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/TextLabel.h"

namespace camclient::app {
namespace {

constexpr int kImageSide = 80;
constexpr int kImageTop = 120;
constexpr int kTextGap = 32;
constexpr int kTextHeight = 20;

}  // namespace

KRNoDataView::KRNoDataView(QWidget* parent) : QWidget(parent) { initUI(); }

void KRNoDataView::initUI() {
  // Without this a child widget would not paint the Window colour set in the palette below.
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);

  imageView_ = new QLabel(this);
  imageView_->setObjectName("imageView");
  imageView_->setAlignment(Qt::AlignCenter);
  imageView_->setPixmap(appImage("device_empty_"));
  // Stretches the pixmap to the 80 by 80 label whatever its own size.
  imageView_->setScaledContents(true);

  textField_ = makeTextLabel(this, 12, NSColorHex::colorWithRGB(HouseColor::kDarkText));
  textField_->setObjectName("textField");
  textField_->setText(localizedString("home_no_device_info"));
  placeParts();
}

void KRNoDataView::placeParts() {
  imageView_->setGeometry(width() / 2 - kImageSide / 2, kImageTop, kImageSide, kImageSide);
  // The text starts at y = 120 + 80 + 32 = 232 and ends at 252. Only horizontal placement follows
  // the widget's size, so a height below 252 cuts the text off.
  textField_->setGeometry(0, kImageTop + kImageSide + kTextGap, width(), kTextHeight);
}

void KRNoDataView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeParts();
}

}  // namespace camclient::app
