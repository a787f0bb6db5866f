// VideoRenderView under Xvfb: pictures are grabbed from the real widget and
// checked by the colour of each quadrant of a test pattern.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <thread>

#include "TestPattern.h"
#include "session/APICommon.h"
#include "session/Rgb565.h"
#include "session/VideoRenderView.h"

namespace {

using camclient::session::APICommon;
using camclient::session::VideoRenderView;
using namespace camclient::test;

const Quadrant kQuadrants[] = {Quadrant::TopLeft, Quadrant::TopRight, Quadrant::BottomLeft,
                               Quadrant::BottomRight};

// Pending events are handled first, so queued draws and resizes have taken effect before the
// widget is rendered.
QImage grabbed(VideoRenderView& view) {
  QApplication::processEvents();
  return view.grab().toImage();
}

// The area is in the image's pixels. Callers pass the widget's rectangle, which matches the image
// at a pixel ratio of 1. A mismatch doesn't end the loop, so one run reports each wrong quadrant.
void expectPattern(const QImage& image, const QRect& area, const std::string& what) {
  for (Quadrant q : kQuadrants) {
    const QColor seen = meanColourAt(image, area, q);
    EXPECT_TRUE(closeTo(seen, quadrantColour(q)))
        << what << ": quadrant " << int(q) << " is " << describe(seen) << ", expected "
        << describe(quadrantColour(q));
  }
}

// Shows the view and waits up to ten seconds for it to be exposed, so the tests draw into a real
// window. The check is an EXPECT because gtest's ASSERT macros return from the function and can't
// be used in a constructor.
struct ShownView {
  VideoRenderView view;
  explicit ShownView(int w = 640, int h = 360) {
    view.resize(w, h);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view, 10000));
  }
};

TEST(VideoRenderView, DrawsThePatternAtEverySizeOddOnesIncluded) {
  ShownView shown;
  // Odd sizes have chroma planes of ceil(w/2) x ceil(h/2); planes of
  // floor(w/2) would shear the colours of the lower quadrants.
  for (auto [w, h] :
       {std::pair{640, 360}, std::pair{321, 241}, std::pair{1279, 719}, std::pair{2560, 1440}}) {
    const auto picture = quadrantPattern(w, h);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    shown.view.PresentFrameData(picture.data(), w, h);
    expectPattern(grabbed(shown.view), shown.view.rect(), size);
    // The same through the hand-over from another thread, which scales
    // pictures larger than the view before they cross.
    shown.view.cleanPlayer();
    // Read before the picture is submitted, so the wait below can't mistake the earlier direct
    // draw for the new one.
    const auto before = shown.view.stats().presented;
    // Joining at once means the lambda's references outlive the thread. This thread runs no events
    // during the join; the wait below runs the event loop that lets the handed-over picture be
    // drawn.
    std::thread([&] { shown.view.submitPicture(picture, w, h); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.view.stats().presented == before + 1; }, 10000));
    expectPattern(grabbed(shown.view), shown.view.rect(), size + " handed over");
  }
  // Four sizes, each drawn once directly and once handed over. Clearing and grabbing don't count
  // as presenting.
  EXPECT_EQ(shown.view.stats().presented, 8u);
}

TEST(VideoRenderView, ATextureIsMadeOncePerPictureSize) {
  // Neither picture is larger than the view, so each is drawn at its size.
  ShownView shown(1280, 720);
  const auto small = solidPicture(640, 360, Qt::red);
  const auto large = solidPicture(1280, 720, Qt::blue);
  shown.view.PresentFrameData(small.data(), 640, 360);
  // Repeated on purpose: the first large picture needs a new texture and the next two must reuse
  // it, which makes two textures for four pictures.
  for (int i = 0; i < 3; ++i) shown.view.PresentFrameData(large.data(), 1280, 720);
  EXPECT_EQ(shown.view.stats().texturesCreated, 2u);
  EXPECT_TRUE(
      closeTo(meanColourAt(grabbed(shown.view), shown.view.rect(), Quadrant::TopLeft), Qt::blue));
}

TEST(VideoRenderView, StopRedrawAndClear) {
  ShownView shown;
  const auto red = solidPicture(320, 240, Qt::red);
  const auto green = solidPicture(320, 240, Qt::green);
  shown.view.PresentFrameData(red.data(), 320, 240);

  shown.view.videoSholdStopRender(true);
  // Arrives while rendering is stopped, so it is counted as dropped and the red picture stays on
  // screen.
  shown.view.PresentFrameData(green.data(), 320, 240);
  EXPECT_TRUE(
      closeTo(meanColourAt(grabbed(shown.view), shown.view.rect(), Quadrant::TopLeft), Qt::red));
  EXPECT_EQ(shown.view.stats().droppedStopped, 1u);

  shown.view.videoSholdStopRender(false);
  shown.view.PresentFrameData(green.data(), 320, 240);
  EXPECT_TRUE(
      closeTo(meanColourAt(grabbed(shown.view), shown.view.rect(), Quadrant::TopLeft), Qt::green));

  shown.view.cleanPlayer();
  // Uses a tolerance of 10 instead of the default 60, so a dark remnant of the picture doesn't
  // pass as black.
  EXPECT_TRUE(closeTo(meanColourAt(grabbed(shown.view), shown.view.rect(), Quadrant::TopLeft),
                      Qt::black, 10));
  // No data and no size: the last picture again.
  shown.view.PresentFrameData(nullptr, 0, 0);
  // Clearing blanks the screen but keeps the last picture, which is why green can come back
  // without new data.
  EXPECT_TRUE(
      closeTo(meanColourAt(grabbed(shown.view), shown.view.rect(), Quadrant::TopLeft), Qt::green));

  // A negative width is refused and counted as invalid. The count of one also shows that the call
  // with no data and no size above was not treated as invalid.
  shown.view.PresentFrameData(green.data(), -2, 240);
  EXPECT_EQ(shown.view.stats().droppedInvalid, 1u);
}

TEST(VideoRenderView, TheVideoAreaFillsTheWidgetAtItsPixelRatio) {
  ShownView shown(370, 208);
  shown.view.setVideoAreaSize(370, 208);
  // The scale comes from the surface's device pixels, not a fixed half.
  EXPECT_FLOAT_EQ(shown.view.renderScale(), float(shown.view.devicePixelRatioF()));
  const auto picture = quadrantPattern(1280, 720);
  shown.view.PresentFrameData(picture.data(), 1280, 720);
  expectPattern(grabbed(shown.view), shown.view.rect(), "370x208 area");

  // A taller area is fitted at half scale: black bars left and right, the
  // pattern between them.
  shown.view.setVideoAreaSize(370, 416);
  // The widget is 208 high and the area 416, so the scale is 208 / 416 = 0.5, times the pixel
  // ratio.
  EXPECT_FLOAT_EQ(shown.view.renderScale(), 0.5f * float(shown.view.devicePixelRatioF()));
  shown.view.PresentFrameData(picture.data(), 1280, 720);
  const QImage image = grabbed(shown.view);
  // The fitted area is 370 / 2 = 185 wide, which leaves about 92 columns on either side; columns 4
  // and 365 lie well inside these bars.
  for (QPoint bar : {QPoint(4, 104), QPoint(365, 104)}) {
    EXPECT_TRUE(closeTo(image.pixelColor(bar), Qt::black, 10)) << describe(image.pixelColor(bar));
  }
  // The left edge is (370 - 185) / 2 = 92.5, taken as 93. The samples sit at the quadrant centres,
  // so half a pixel doesn't matter.
  expectPattern(image, QRect(93, 0, 185, 208), "letter-boxed");
}

TEST(VideoRenderView, ResizingKeepsTheLastPicture) {
  ShownView shown;
  const auto picture = quadrantPattern(640, 360);
  shown.view.submitPicture(picture, 640, 360);
  // The hand-over is drawn later from the event loop, so the picture must be on screen before the
  // resize can show that it is kept.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.view.stats().presented == 1; }, 10000));
  // No picture is sent after this; the view has to redraw the one it holds at the new size.
  shown.view.resize(800, 450);
  expectPattern(grabbed(shown.view), shown.view.rect(), "after resize");
}

TEST(VideoRenderView, OverlaysAboveThePictureStayTranslucent) {
  ShownView shown;
  // The view is the label's parent and deletes it. Grabbing a widget renders its children too, so
  // an overlay painted opaque would hide the pattern and fail the check.
  auto* overlay = new QLabel(&shown.view);
  overlay->setGeometry(0, 0, 640, 360);
  overlay->setAttribute(Qt::WA_TranslucentBackground);
  overlay->setStyleSheet("background: rgba(0, 0, 0, 0);");
  overlay->show();
  const auto picture = quadrantPattern(640, 360);
  shown.view.PresentFrameData(picture.data(), 640, 360);
  expectPattern(grabbed(shown.view), shown.view.rect(), "under an overlay");
}

TEST(VideoRenderView, AtMostOneDrawWaitsAndTheNewestPictureWins) {
  ShownView shown;
  const std::vector<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::white, Qt::cyan};
  // Pictures from another thread while the GUI thread is busy: they replace
  // each other, one draw is queued, the last picture is the one shown.
  std::vector<std::uint64_t> paintedTags;
  // Collects the tag of each picture that is really painted, to tell which of the submitted ones
  // reached the screen.
  shown.view.setPicturePaintedHandler([&](std::uint64_t tag) { paintedTags.push_back(tag); });
  std::thread renderLoop([&] {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const auto picture = solidPicture(320, 240, colours[i]);
      // The buffer dies at the end of each pass while the draw is still waiting, so the view must
      // hold the pixels itself. Tags run from 1 to 6.
      shown.view.submitPicture(picture, 320, 240, i + 1);
    }
  });
  // Blocking here is what keeps the GUI thread busy: no queued draw can run until all six pictures
  // are in.
  renderLoop.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.view.stats().presented >= 1; }, 10000));
  // Gives a wrongly queued second draw time to show up; without the pause, the count could be read
  // too early and still be 1.
  QTest::qWait(100);
  const auto stats = shown.view.stats();
  EXPECT_EQ(stats.presented, 1u);
  // Of six pictures the first finds nothing waiting and each of the other five takes the place of
  // the one before.
  EXPECT_EQ(stats.replaced, colours.size() - 1);
  EXPECT_TRUE(
      closeTo(meanColourAt(grabbed(shown.view), shown.view.rect(), Quadrant::TopLeft), Qt::cyan));
  // With braces this is a list holding the single tag 6, not a vector of six zeros.
  EXPECT_EQ(paintedTags, std::vector<std::uint64_t>{colours.size()});
}

TEST(APICommon, RGB24BecomesAnImageOfTheSameSize) {
  std::vector<std::uint8_t> rgb(3 * 4 * 2);
  rgb[0] = 255;          // (0,0) red
  // Pixel (1,1) in rows of four is number 1 * 4 + 1 = 5, and its blue byte is the third of its
  // three.
  rgb[3 * 5 + 2] = 255;  // (1,1) blue
  const QImage image = APICommon::RGB888toImage(rgb, 4, 2);
  ASSERT_EQ(image.size(), QSize(4, 2));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(3, 1), QColor(0, 0, 0));
  // A 4 x 2 picture needs 24 bytes; with only 20 the result is a null image, as it is for a width
  // of zero.
  EXPECT_TRUE(APICommon::RGB888toImage(std::span(rgb).first(20), 4, 2).isNull());
  EXPECT_TRUE(APICommon::RGB888toImage(rgb, 0, 2).isNull());
}

TEST(Rgb565, ValuesAndPictures) {
  struct Case {
    std::uint16_t value;
    std::array<std::uint8_t, 3> rgb;
  };
  // The 5, 6 and 5 bits move to the top of their bytes and the low bits stay zero, so full white
  // 0xFFFF becomes F8 FC F8 and not FF FF FF.
  for (const Case c :
       {Case{0xF800, {0xF8, 0, 0}}, Case{0x07E0, {0, 0xFC, 0}}, Case{0x001F, {0, 0, 0xF8}},
        Case{0xFFFF, {0xF8, 0xFC, 0xF8}}, Case{0x0000, {0, 0, 0}}}) {
    EXPECT_EQ(camclient::session::rgb565ToRgb24(c.value), c.rgb) << std::hex << c.value;
  }
  // Each value is stored low byte first: 00 F8 is 0xF800, red. Green, blue and white follow.
  const std::vector<std::uint8_t> picture{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};  // 2 x 2
  std::vector<std::uint8_t> out(12);
  ASSERT_TRUE(camclient::session::rgb565PictureToRgb24(picture, out, 2, 2));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xF8, 0, 0, 0, 0xFC, 0, 0, 0, 0xF8, 0xF8, 0xFC, 0xF8}));
  // Four pixels need 12 output bytes, so one byte too few must be refused.
  std::vector<std::uint8_t> small(11);
  EXPECT_FALSE(camclient::session::rgb565PictureToRgb24(picture, small, 2, 2));
}

}  // namespace
