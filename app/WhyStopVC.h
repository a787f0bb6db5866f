// The explanation shown by the viewing count-down's info button: why live
// viewing through the Internet stops after 10 minutes, and how to go on.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace camclient::app {

class WhyStopVC : public QWidget {
  Q_OBJECT

 public:
  explicit WhyStopVC(QWidget* parent = nullptr);

  QLabel* content() const { return content_; }

 private:
  void viewDidLoad();

  QPointer<QLabel> content_;
};

}  // namespace camclient::app
