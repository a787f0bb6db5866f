// The placeholder of an empty camera list: a picture and a line of text on
// white.
#pragma once

#include <QLabel>
#include <QWidget>

namespace camclient::app {

class KRNoDataView : public QWidget {
  Q_OBJECT

 public:
  explicit KRNoDataView(QWidget* parent = nullptr);

  QLabel* imageView() const { return imageView_; }
  QLabel* textField() const { return textField_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void initUI();
  void placeParts();

  QLabel* imageView_ = nullptr;
  QLabel* textField_ = nullptr;
};

}  // namespace camclient::app
