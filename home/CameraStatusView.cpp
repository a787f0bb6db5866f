#include "home/CameraStatusView.h"

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "home/CameraDisplayStatus.h"

namespace camclient::home {

CameraStatusView::CameraStatusView(QWidget* parent) : QWidget(parent) {
  statusBGView_ =
      new app::RoundedFillView(app::NSColorHex::colorWithRGB(app::HouseColor::kInactive), 2, this);
  statusBGView_->setObjectName(QStringLiteral("statusBGView"));
  statusLabel_ = new QLabel(statusBGView_);
  statusLabel_->setObjectName(QStringLiteral("statusLabel"));
  statusLabel_->setTextFormat(Qt::PlainText);
  statusLabel_->setAlignment(Qt::AlignCenter);
  statusLabel_->setAttribute(Qt::WA_TranslucentBackground);
  QFont font = statusLabel_->font();
  font.setPointSizeF(10);
  font.setBold(true);
  statusLabel_->setFont(font);
  QPalette palette = statusLabel_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  statusLabel_->setPalette(palette);
  statusLabel_->setText(app::localizedString("home_connecting"));
  resize(kBadgeSize);
}

void CameraStatusView::updateStatus(std::uint64_t code) {
  const auto look = displayStatusLook(code);
  if (!look) return;
  statusBGView_->setFillColor(app::NSColorHex::colorWithRGB(look->rgb));
  statusLabel_->setText(app::localizedString(look->textKey));
}

// The plate sits on the right and bottom edges; the text reaches 5 beyond
// the plate's sides (clipped by it) and is centred on it.
void CameraStatusView::resizeEvent(QResizeEvent*) {
  statusBGView_->setGeometry(width() - kBadgeSize.width(), height() - kBadgeSize.height(),
                             kBadgeSize.width(), kBadgeSize.height());
  statusLabel_->setGeometry(-5, 0, kBadgeSize.width() + 10, kBadgeSize.height());
}

}  // namespace camclient::home
