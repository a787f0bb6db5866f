// A count-down of its own for each owner (a multi-screen tile), destroyed
// with its parent.
#pragma once

#include "app/CountDown.h"

namespace camclient::app {

class CountDownInstance : public CountDown {
  Q_OBJECT

 public:
  explicit CountDownInstance(QObject* parent = nullptr) : CountDown(parent) {}
};

}  // namespace camclient::app
