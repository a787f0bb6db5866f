// The display-status badge of a camera: a small rounded plate in the
// status's colour with its text in white (see CameraDisplayStatus.h). A new
// badge shows "connecting" in grey until it is given a status.
#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>

#include "app/RoundedFillView.h"

namespace camclient::home {

class CameraStatusView : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kBadgeSize{64, 20};

  explicit CameraStatusView(QWidget* parent = nullptr);

  // Colour and text of the code; codes outside 1 to 7 change nothing.
  void updateStatus(std::uint64_t code);

  app::RoundedFillView* statusBGView() const { return statusBGView_; }
  QLabel* statusLabel() const { return statusLabel_; }

  QSize sizeHint() const override { return kBadgeSize; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setText(const QString& text);

  app::RoundedFillView* statusBGView_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

}  // namespace camclient::home
