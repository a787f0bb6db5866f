/*
 * Shows one group as a reusable row, with a cover and a delete button added to the base row's
 * card. setModel passes the group's name, selection and cameras to the widgets, and a click on the
 * button passes the group's id to the delegate. The row deletes nothing itself.
 */
#include "home/QuadTableCell.h"

#include "app/AppResources.h"
#include "session/UZImage.h"

namespace camclient::home {

namespace {

constexpr int kNameRightInset = 24;
constexpr QSize kDeleteSize{20, 20};

}  // namespace

QuadTableCell::QuadTableCell(QWidget* parent) : HomeRowCell(kNameRightInset, parent) {
  image_ = new QuadCoverView(cellBackground());
  placeCover(image_);
  deleBtn_ = new app::KRButton(cellBackground());
  deleBtn_->setObjectName(QStringLiteral("deleBtn"));
  deleBtn_->setBgColor(Qt::transparent);
  deleBtn_->setHasBorder(false);
  deleBtn_->setCanSelected(false);
  deleBtn_->setTitle(QString());
  deleBtn_->setNormalImage(app::appImage(QStringLiteral("icon_delete_mid_small")));
  deleBtn_->updateButtonApperaceWithState(app::DKRBAnswerButton::Normal);
  connect(deleBtn_, &QAbstractButton::clicked, this, &QuadTableCell::deleAction);
  relayout();
}

void QuadTableCell::setModel(QuadTableModelRef model) {
  model_ = std::move(model);
  // A null model leaves the drawing as it was, and deleAction then does nothing.
  if (!model_) return;
  // A group without a name shows an empty name, never the previous row's.
  cameraName()->setText(QString::fromStdString(model_->groupName()));
  showSelected(model_->isSelected());
  image_->setCameraList(model_->cameraList());
}

void QuadTableCell::deleAction() {
  if (delegate_ && model_) delegate_->QuadTableCellDeleAction(model_->timeStamp());
}

QImage QuadTableCell::resizeImage_size(const QImage& image, int width, int height) {
  return session::UZImage::resizeImage_size(image, width, height);
}

// The delete button: its right edge on the card's, centred on the name.
void QuadTableCell::layoutRow() {
  // The button is null until the constructor has made it, so an earlier layout pass must stop
  // here.
  if (!deleBtn_) return;
  const QRect name = cameraName()->geometry();
  // The + 1 offsets QRect::center rounding down: a name at top 20 with height 20 has its centre at
  // 29, and 29 - 10 + 1 puts the button's top at 20.
  deleBtn_->setGeometry(cellBackground()->width() - kDeleteSize.width(),
                        name.center().y() - kDeleteSize.height() / 2 + 1, kDeleteSize.width(),
                        kDeleteSize.height());
}

}  // namespace camclient::home
