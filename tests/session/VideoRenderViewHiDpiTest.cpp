// VideoRenderView on a display of pixel ratio 2: the test runs itself again
// with Qt scaling the whole display by two, and checks in that process that
// the picture fills the view at device resolution (no fixed half scale).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "TestPattern.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/ScopedEnv.h"
#include "session/VideoRenderView.h"

namespace {

using camclient::session::VideoRenderView;
using namespace camclient::test;

constexpr const char* kChildSwitch = "CAMCLIENT_RENDER_HIDPI_CHILD";

TEST(VideoRenderViewHiDpi, ThePictureFillsTheViewAtTwiceThePixels) {
  fixtures::ScopedEnv scale("QT_SCALE_FACTOR", "2");
  fixtures::ScopedEnv child(kChildSwitch, "1");
  const auto run =
      fixtures::runProcess({"/proc/self/exe", "--gtest_filter=VideoRenderViewHiDpiChild.*"},
                           fixtures::StandardError::IntoOutput);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// Runs only inside the process the test above starts.
TEST(VideoRenderViewHiDpiChild, DrawsAtDeviceResolution) {
  if (std::getenv(kChildSwitch) == nullptr) GTEST_SKIP() << "run by VideoRenderViewHiDpi";
  VideoRenderView view;
  view.resize(370, 208);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 10000));
  ASSERT_DOUBLE_EQ(view.devicePixelRatioF(), 2.0);
  view.setVideoAreaSize(370, 208);
  EXPECT_FLOAT_EQ(view.renderScale(), 2.0f);
  const auto picture = quadrantPattern(1280, 720);
  view.PresentFrameData(picture.data(), 1280, 720);
  QApplication::processEvents();
  const QImage image = view.grab().toImage();
  ASSERT_EQ(image.size(), QSize(740, 416));
  for (Quadrant q :
       {Quadrant::TopLeft, Quadrant::TopRight, Quadrant::BottomLeft, Quadrant::BottomRight}) {
    const QColor seen = meanColourAt(image, image.rect(), q);
    EXPECT_TRUE(closeTo(seen, quadrantColour(q))) << int(q) << " " << describe(seen);
  }
}

}  // namespace
