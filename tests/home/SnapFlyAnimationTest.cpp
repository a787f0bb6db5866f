// The snapshot's flight from the live picture to the local-files button: it
// starts on the picture, ends on the button faded, and leaves nothing behind.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QTest>

#include "app/WidgetTestSupport.h"
#include "home/SnapFlyAnimation.h"

namespace camclient::home {
namespace {

constexpr int kDeadlineMs = 20000;

TEST(SnapFlyAnimationTest, FliesFromThePictureToTheTargetFadesAndIsRemoved) {
  QWidget root;
  app::testing::showWindow(root, {800, 600});
  QImage picture(64, 36, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QRect from(300, 40, 480, 270);
  const QRect to(36, 520, 1, 1);

  QPointer<QLabel> view = flySnapshot(&root, picture, from, to);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->parentWidget(), &root);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->hasScaledContents()) << "the picture fills its frame on both axes";
  EXPECT_EQ(view->geometry(), from);

  auto* flight = view->findChild<QParallelAnimationGroup*>();
  ASSERT_NE(flight, nullptr);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  QRect landed;
  double opacity = 1.0;
  QObject::connect(flight, &QAbstractAnimation::finished, [&] {
    landed = view->geometry();
    opacity = fade->opacity();
  });

  ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, kDeadlineMs))
      << "the flying picture stays on the window";
  EXPECT_EQ(landed, to);
  EXPECT_DOUBLE_EQ(opacity, kSnapFlyEndOpacity);
  EXPECT_TRUE(root.findChildren<QLabel*>().isEmpty());
}

TEST(SnapFlyAnimationTest, ANullPictureFliesNothing) {
  QWidget root;
  EXPECT_EQ(flySnapshot(&root, QImage(), {0, 0, 10, 10}, {0, 0, 1, 1}), nullptr);
  EXPECT_EQ(flySnapshot(nullptr, QImage(4, 4, QImage::Format_RGB32), {}, {}), nullptr);
  EXPECT_TRUE(root.findChildren<QLabel*>().isEmpty());
}

}  // namespace
}  // namespace camclient::home
