// Base of the main window's content controller: writes the diagnostic lines
// "load view" and "base view did load" when it is made.
#pragma once

#include <QWidget>

namespace camclient::app {

class KRBaseVC : public QWidget {
  Q_OBJECT
 public:
  explicit KRBaseVC(QWidget* parent = nullptr);
};

}  // namespace camclient::app
