/*
 * Lays a temporary label over root and runs two animations on it in parallel, one for its frame
 * and one for its opacity. The label owns the effect and the animation group, so deleting it on
 * arrival frees everything; the returned pointer is valid only until then.
 */
#include "home/SnapFlyAnimation.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPropertyAnimation>

namespace camclient::home {

QLabel* flySnapshot(QWidget* root, const QImage& picture, const QRect& from, const QRect& to) {
  if (!root || picture.isNull()) return nullptr;
  auto* view = new QLabel(root);
  view->setObjectName(QStringLiteral("snapAnimationView"));
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  view->setScaledContents(true);
  view->setPixmap(QPixmap::fromImage(picture));
  view->setGeometry(from);
  auto* fade = new QGraphicsOpacityEffect(view);
  fade->setOpacity(1.0);
  view->setGraphicsEffect(fade);
  view->show();
  view->raise();

  auto* flight = new QParallelAnimationGroup(view);
  auto* move = new QPropertyAnimation(view, "geometry", flight);
  move->setDuration(kSnapFlyDurationMs);
  move->setStartValue(from);
  move->setEndValue(to);
  auto* dim = new QPropertyAnimation(fade, "opacity", flight);
  dim->setDuration(kSnapFlyDurationMs);
  dim->setStartValue(1.0);
  dim->setEndValue(kSnapFlyEndOpacity);
  flight->addAnimation(move);
  flight->addAnimation(dim);
  // Deletion is deferred because the sender is a child of view: deleting at once would destroy the
  // group while it is still emitting finished.
  QObject::connect(flight, &QAbstractAnimation::finished, view, &QObject::deleteLater);
  flight->start();
  return view;
}

}  // namespace camclient::home
