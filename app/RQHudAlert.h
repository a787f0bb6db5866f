// The application's transient message: one shared alert, a translucent black
// rounded panel with white text, centred horizontally 5 points above the
// bottom edge of the window it is shown over. It fades out by itself 2.0
// seconds after it was shown, at a mouse click outside it (the click still
// reaches what it hit) or at a click on it, except for type 4, which stays.
// Once faded out it is hidden, so it never takes the clicks meant for the
// controls under it. Main thread only.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>

#include "app/RoundedFillView.h"

class QGraphicsOpacityEffect;

namespace camclient::app {

// The alert types, passed as plain integers.
enum RQHudAlertType : std::int32_t {
  RQHudAlertInfo = 0,
  RQHudAlertWarning = 1,
  RQHudAlertError = 2,
  RQHudAlertSuccess = 3,
  RQHudAlertStay = 4,     // no timer, no click watch; a click on it does not dismiss it
  RQHudAlertFitText = 5,  // the panel's width is fitted to the text
};

// The panel: a borderless black rounded rectangle.
class RQHudAlertWindow : public RoundedFillView {
  Q_OBJECT

 public:
  explicit RQHudAlertWindow(QWidget* parent = nullptr) : RoundedFillView(Qt::black, 20, parent) {}

 signals:
  void pressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class RQHudAlert : public QObject {
  Q_OBJECT

 public:
  // Shows the shared alert over the window (its top-level window is used); a
  // null window shows it on its own, unplaced. The message is plain text.
  static void alertWithWindow_type_message(QWidget* window, std::int32_t type,
                                           const QString& message);
  // Fades the shared alert out.
  static void dismisWindow();
  // The shared alert, made on first use and kept while the application runs.
  static RQHudAlert& shared();

  std::int32_t alertType() const { return alertType_; }
  QLabel* messageField() const { return messageField_; }
  RQHudAlertWindow* window() const { return window_; }
  // Whether the 2.0-second dismissal and the click watch are pending.
  bool dismissPending() const { return dismissTimer_.isActive(); }
  bool clickWatchInstalled() const { return clickEvent_; }

  void showWindow(QWidget* parent);
  void updateWindowPosition();
  void dismiss();
  void mouseDown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RQHudAlert();
  ~RQHudAlert() override;
  // The panel and its field (again after the window it sat in was closed).
  void loadWindow();
  void setAlpha(double alpha);
  void fadeTo(double alpha);
  void removeClickWatch();

  QPointer<RQHudAlertWindow> window_;
  QPointer<QLabel> messageField_;
  QPointer<QGraphicsOpacityEffect> opacity_;
  QPointer<QWidget> parentWindow_;
  QTimer dismissTimer_;
  QVariantAnimation fade_;
  bool clickEvent_ = false;
  double alpha_ = 0;
  double fadeTarget_ = 0;
  std::int32_t alertType_ = RQHudAlertInfo;
};

}  // namespace camclient::app
