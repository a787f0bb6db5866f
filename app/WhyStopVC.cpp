/*
 * Shows a fixed notice about the ten-minute limit on live viewing over the Internet, in one label
 * with margins around it.
 */
#include "app/WhyStopVC.h"

#include <QVBoxLayout>

#include "app/NSColorHex.h"
#include "app/TextLabel.h"

namespace camclient::app {

WhyStopVC::WhyStopVC(QWidget* parent) : QWidget(parent) {
  content_ = makeTextLabel(this, 13, Qt::black, Qt::AlignLeft | Qt::AlignVCenter);
  content_->setObjectName("content");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->addWidget(content_);
  // Must come after content_ is made, because viewDidLoad colours and fills that label without a
  // null check.
  viewDidLoad();
}

void WhyStopVC::viewDidLoad() {
  setTextColour(content_, NSColorHex::colorWithRGB(HouseColor::kDarkText));
  content_->setText(
      QStringLiteral("Through the Internet, it allow to \n"
                     "view live video for up to 10 minutes\n"
                     "each time.\n"
                     "Click \"Continue\" to continue viewing."));
}

}  // namespace camclient::app
