// The pan-tilt pad floating over a live picture: a translucent disc with four
// arrows. A click, and every 0.7 s while an arrow is held, asks the cloud's
// device service to move the camera the pad steers in that direction.
#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/TouchDownBtn.h"

namespace camclient::home {

class PtzControlView : public QWidget {
  Q_OBJECT

 public:
  enum Tag : int { Up = 0, Left = 1, Down = 2, Right = 3 };

  // An empty camera id takes the application's current camera.
  PtzControlView(QRect frame, std::string_view cameraID, QWidget* parent = nullptr);
  static PtzControlView* initWithFrame_cameraID(QRect frame, std::string_view cameraID,
                                                QWidget* parent = nullptr);

  const std::string& cameraID() const { return cameraID_; }
  // The owner sets the camera being shown at every start, so the pad never
  // steers a camera that is no longer on screen.
  void setCameraID(std::string_view cameraID) { cameraID_ = cameraID; }

  // A click on an arrow: the move of its tag.
  void directAction(app::TouchDownBtn* sender);
  // Sends the move of the tag (0 up, 1 left, 2 down, 3 right); other tags do nothing.
  void touchDownAction(std::int64_t tag);

  // The direction text the cloud takes for a tag; empty for other tags.
  static std::string_view directionForTag(std::int64_t tag);
  const std::array<app::TouchDownBtn*, 4>& arrows() const { return arrows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeArrows();

  std::string cameraID_;
  double cornerRadius_ = 0;  // half the width at creation
  std::array<app::TouchDownBtn*, 4> arrows_{};
};

}  // namespace camclient::home
