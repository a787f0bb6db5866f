#include "home/KRCameraCell.h"

#include <QContextMenuEvent>

#include "home/CameraDisplayStatus.h"
#include "session/UZImage.h"

namespace camclient::home {

namespace {

constexpr int kNameRightInset = 5;
constexpr int kBadgeRight = 8;
constexpr int kBadgeBottom = 36;

}  // namespace

KRCameraCell::KRCameraCell(QWidget* parent) : HomeRowCell(kNameRightInset, parent) {
  image_ = new app::BaseImageView(cellBackground());
  image_->setScaledContents(true);  // the fitted cover is stretched over the cover's place
  image_->setPixmap(QPixmap::fromImage(CoverImages::defaultCover(kCoverSize)));
  placeCover(image_);
  statusView_ = new CameraStatusView(cellBackground());
  statusView_->setObjectName(QStringLiteral("statusView"));
  menu_ = new QMenu(QStringLiteral("cell's menu"), this);
  menu_->setObjectName(QStringLiteral("cellMenu"));
  QAction* refresh = menu_->addAction(QStringLiteral("Refrsh"));
  refresh->setObjectName(QStringLiteral("refreshItem"));
  connect(refresh, &QAction::triggered, this, &KRCameraCell::refreshAction);
  relayout();
}

void KRCameraCell::setModel(CameraViewModelRef model) {
  model_ = std::move(model);
  if (!model_) return;
  if (!model_->cameraName().empty())
    cameraName()->setText(QString::fromStdString(model_->cameraName()));
  // Rows are reused: a row whose status is not decided yet shows the look of
  // a new badge, never the badge of the camera it showed before.
  const auto status = model_->status();
  statusView_->updateStatus(status == kDisplayUndecided ? std::uint64_t(kDisplayConnecting)
                                                        : status);
  showSelected(model_->isSelected());
  image_->setPixmap(QPixmap::fromImage(covers_.coverOfCamera(model_->cameraID(), kCoverSize)));
}

void KRCameraCell::refreshAction() {
  if (delegate_) delegate_->KRCameraCellRefreshAction();
}

QImage KRCameraCell::resizeImage_size(const QImage& image, int width, int height) {
  return session::UZImage::resizeImage_size(image, width, height);
}

void KRCameraCell::layoutRow() {
  if (!statusView_) return;
  const QRect card = cellBackground()->rect();
  statusView_->setGeometry(card.width() - kBadgeRight - CameraStatusView::kBadgeSize.width(),
                           card.height() - kBadgeBottom - CameraStatusView::kBadgeSize.height(),
                           CameraStatusView::kBadgeSize.width(),
                           CameraStatusView::kBadgeSize.height());
}

void KRCameraCell::contextMenuEvent(QContextMenuEvent* event) { menu_->popup(event->globalPos()); }

}  // namespace camclient::home
