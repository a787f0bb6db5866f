#include "home/CreatGroupCell.h"

#include <QResizeEvent>

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/TextLabel.h"

namespace camclient::home {

CreatGroupCell::CreatGroupCell(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CreatGroupCell"));
  box_ = new app::RoundedFillView(app::NSColorHex::colorWithRGB(0xDDE9FF), 5, this);
  box_->setObjectName(QStringLiteral("box"));
  label_ = app::makeTextLabel(box_, 12, app::NSColorHex::mainColor(), Qt::AlignCenter, true);
  label_->setObjectName(QStringLiteral("label"));
  label_->setText(app::localizedString("quadScreen_creatGroup"));
  clickSurface_ = new app::KRButton(box_);
  clickSurface_->setObjectName(QStringLiteral("selectCellButton"));
  clickSurface_->setBgColor(Qt::transparent);
  clickSurface_->setCanSelected(false);
  clickSurface_->setTitle(QString());
  clickSurface_->updateButtonApperaceWithState(0);
  connect(clickSurface_, &QAbstractButton::clicked, this, [this] { selectCellAction(); });
  setMinimumHeight(kRowHeight);
}

void CreatGroupCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  box_->setGeometry(12, 7, std::max(0, width() - 24), std::max(0, height() - 14));
  label_->setGeometry(0, (box_->height() - 15) / 2, box_->width(), 15);
  clickSurface_->setGeometry(box_->rect());
}

void CreatGroupCell::selectCellAction() {
  if (tapAction_) tapAction_();
}

}  // namespace camclient::home
