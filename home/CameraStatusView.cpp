#include "home/CameraStatusView.h"

#include <QFontMetrics>

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "home/CameraDisplayStatus.h"

namespace camclient::home {
namespace {

constexpr qreal kTextPoints = 10;
constexpr qreal kSmallestTextPoints = 6.5;
constexpr int kTextMargin = 3;  // on each side of the text, inside the plate

}  // namespace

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
  font.setPointSizeF(kTextPoints);
  font.setBold(true);
  statusLabel_->setFont(font);
  QPalette palette = statusLabel_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  statusLabel_->setPalette(palette);
  setText(app::localizedString("home_connecting"));
  resize(kBadgeSize);
}

void CameraStatusView::updateStatus(std::uint64_t code) {
  const auto look = displayStatusLook(code);
  if (!look) return;
  statusBGView_->setFillColor(app::NSColorHex::colorWithRGB(look->rgb));
  setText(app::localizedString(look->textKey));
}

// The plate keeps its size whatever the language: a text too wide for it is
// set smaller, down to a size that still reads, instead of being cut.
void CameraStatusView::setText(const QString& text) {
  QFont font = statusLabel_->font();
  const int room = kBadgeSize.width() - 2 * kTextMargin;
  for (qreal points = kTextPoints; points >= kSmallestTextPoints; points -= 0.5) {
    font.setPointSizeF(points);
    if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
  }
  statusLabel_->setFont(font);
  statusLabel_->setText(text);
}

// The plate sits on the right and bottom edges; the text reaches 5 beyond
// the plate's sides (clipped by it) and is centred on it.
void CameraStatusView::resizeEvent(QResizeEvent*) {
  statusBGView_->setGeometry(width() - kBadgeSize.width(), height() - kBadgeSize.height(),
                             kBadgeSize.width(), kBadgeSize.height());
  statusLabel_->setGeometry(-5, 0, kBadgeSize.width() + 10, kBadgeSize.height());
}

}  // namespace camclient::home
