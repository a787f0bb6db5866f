// Small views shared by the screens: a white rounded panel, and the image
// view of the cover pictures.
#pragma once

#include <QLabel>
#include <QWidget>

#include "app/RoundedFillView.h"

namespace camclient::app {

// Draws a white rounded rectangle (corner radius 5) over its bounds.
class BaseView : public RoundedFillView {
  Q_OBJECT

 public:
  explicit BaseView(QWidget* parent = nullptr) : RoundedFillView(Qt::white, 5, parent) {}
};

// The image view the camera rows and group covers show their covers in.
class BaseImageView : public QLabel {
  Q_OBJECT

 public:
  explicit BaseImageView(QWidget* parent = nullptr) : QLabel(parent) {}
};

}  // namespace camclient::app
