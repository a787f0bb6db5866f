// The live picture's status overlay (loading, retry, unchanged codes, empty),
// the empty-list placeholder, the local-files popover content, the popover
// background, the rounded panel, the Escape-key table and the vertically
// centred text field.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <atomic>

#include "app/BaseTableView.h"
#include "app/BaseTextFieldCell.h"
#include "app/BaseView.h"
#include "app/KRIndicatorView.h"
#include "app/KRNoDataView.h"
#include "app/LocalizedStrings.h"
#include "app/MyPopoverRootView.h"
#include "app/NotificationNames.h"
#include "app/localFileTypeVC.h"
#include "platform/notification_center.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::app {
namespace {

using testing::clickAt;
using testing::rgb;
using testing::sameColour;

// The overlay over a dark "picture".
class IndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The black fill stands in for a dark picture, so the white animation and the pixels around
    // the round button can be told apart from what lies behind them.
    testing::fillBackground(window, Qt::black);
    overlay = new KRIndicatorView(&window);
    overlay->setGeometry(0, 0, 300, 200);
    // The overlay gets its parent and geometry before the window is shown, because Qt shows
    // existing children along with their parent. Window and overlay are both 300 by 200 at the
    // origin, so a position in one is the same position in the other.
    testing::showWindow(window, {300, 200});
  }
  // Parts whose deletion was deferred are gone after the next turns.
  static void settle() { QTest::qWait(50); }

  QWidget window;
  // Owned by the window through Qt's parent link; the window's destructor deletes it, so the
  // fixture must not.
  KRIndicatorView* overlay = nullptr;
};

TEST_F(IndicatorTest, LoadingShowsThePlayingAnimationAndTheText) {
  // The markup in the message is deliberate: the label has to show the tags as typed, which the
  // checks on text format and text below confirm.
  overlay->showStatus_msg(KRIndicatorLoading, "Preparing <b>camera</b>");
  ASSERT_TRUE(overlay->hasAnimationView());
  EXPECT_FALSE(overlay->hasRetryBtn());
  LottieView* animation = overlay->AnimationView();
  EXPECT_EQ(animation->objectName(), "AnimationView");
  EXPECT_TRUE(animation->isLoaded());
  EXPECT_TRUE(animation->isAnimationPlaying());
  EXPECT_TRUE(animation->loopAnimation());
  // Centred across the overlay: (300 - 70) / 2 = 115.
  EXPECT_EQ(animation->geometry(), QRect(115, 0, 70, 70));
  QLabel* label = overlay->statusLabel();
  // A full-width strip 25 high along the bottom edge: 200 - 25 = 175.
  EXPECT_EQ(label->geometry(), QRect(0, 175, 300, 25));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), "Preparing <b>camera</b>");
  // The white animation is drawn over the picture.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Grabs the window and not the overlay alone, so the check covers the animation as it is
        // composed over the black background. It is polled because a single frame need not contain
        // enough white.
        return testing::regionHasColour(window.grab().toImage(), QRect(115, 0, 70, 70), Qt::white,
                                        30);
      },
      10000));
}

TEST_F(IndicatorTest, TransitionsBetweenLoadingRetryAndEmpty) {
  int retries = 0;
  overlay->setBtnPressed([&] { ++retries; });
  overlay->showStatus_msg(KRIndicatorRetry, "offline");
  settle();
  ASSERT_TRUE(overlay->hasRetryBtn());
  EXPECT_FALSE(overlay->hasAnimationView());
  DKRBAnswerButton* retry = overlay->retryBtn();
  EXPECT_TRUE(retry->isVisible());
  // Centred like the animation, but 50 wide: (300 - 50) / 2 = 125.
  EXPECT_EQ(retry->geometry(), QRect(125, 10, 50, 50));
  // The round white button with the accent refresh image.
  EXPECT_TRUE(sameColour(testing::pixelAt(*retry, {25, 3}), Qt::white, 10));
  // The circle has its centre at (25, 25) and radius 25. The point (25, 3) is 22 away and so
  // white, while (1, 1) is about 34 away, outside the circle, where the dark background must show
  // through.
  EXPECT_TRUE(sameColour(testing::pixelAt(*retry, {1, 1}), Qt::black, 10));
  EXPECT_TRUE(
      testing::regionHasColour(retry->grab().toImage(), QRect(10, 10, 30, 30), rgb(0x2979FF)));
  clickAt(*retry, {25, 25});
  EXPECT_TRUE(QTest::qWaitFor([&] { return retries == 1; }, 10000));

  // Any other code leaves parts and text as they are.
  overlay->showStatus_msg(3, "ignored");
  EXPECT_TRUE(overlay->hasRetryBtn());
  EXPECT_EQ(overlay->statusLabel()->text(), "offline");

  // Loading after retry: the button goes, the animation comes.
  overlay->showStatus_msg(KRIndicatorLoading, "again");
  settle();
  EXPECT_FALSE(overlay->hasRetryBtn());
  // Searches the widget tree itself, so a button that the overlay no longer reports but that is
  // still its child would fail here.
  EXPECT_EQ(overlay->findChild<DKRBAnswerButton*>("retryBtn"), nullptr);
  EXPECT_TRUE(overlay->hasAnimationView());

  overlay->hideLoadingView();
  settle();
  EXPECT_FALSE(overlay->hasRetryBtn());
  EXPECT_FALSE(overlay->hasStatusLabel());
  EXPECT_FALSE(overlay->hasAnimationView());
  // After hiding, no child widget of any kind may remain, not just the three parts asked about
  // above.
  EXPECT_TRUE(overlay->findChildren<QWidget*>().isEmpty());

  // Showing a status after hiding must build the parts anew. Qt does not show a child added to an
  // already visible parent by itself, hence the separate check that the button is visible.
  overlay->showStatus_msg(KRIndicatorRetry, "retry");
  EXPECT_TRUE(overlay->hasRetryBtn());
  EXPECT_TRUE(overlay->retryBtn()->isVisible());
}

TEST_F(IndicatorTest, ARetryActionMayRebuildTheOverlay) {
  // The block replaces the retry button while that button's own click is still being handled. The
  // button therefore has to outlive the handler; deleting it at once would leave the click code
  // running on a destroyed widget.
  overlay->setBtnPressed([&] { overlay->showStatus_msg(KRIndicatorLoading, "preparing"); });
  overlay->showStatus_msg(KRIndicatorRetry, "offline");
  clickAt(*overlay->retryBtn(), {25, 25});
  EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->hasAnimationView(); }, 10000));
  settle();
  EXPECT_FALSE(overlay->hasRetryBtn());
  // Without a block the button does nothing.
  overlay->setBtnPressed({});
  // The overlay is in its loading state without a retry button, so the handler is called directly.
  // The test passes if the call returns with no block set.
  overlay->retryBtnPressed();
}

TEST(NoDataView, PictureAndTextInPlace) {
  QWidget window;
  auto* empty = new KRNoDataView(&window);
  empty->setGeometry(0, 0, 400, 400);
  testing::showWindow(window, {400, 400});
  // Centred across: (400 - 80) / 2 = 160. The picture ends at 120 + 80 = 200, so the text at 232
  // starts 32 below it.
  EXPECT_EQ(empty->imageView()->geometry(), QRect(160, 120, 80, 80));
  EXPECT_EQ(empty->textField()->geometry(), QRect(0, 232, 400, 20));
  EXPECT_EQ(empty->textField()->text(), localizedString("home_no_device_info"));
  // This point lies outside both the picture and the text, so it shows the view's own background.
  EXPECT_TRUE(sameColour(testing::pixelAt(*empty, {10, 10}), Qt::white));
  EXPECT_TRUE(
      testing::regionHasColour(empty->grab().toImage(), QRect(0, 232, 400, 20), rgb(0x263238)));
}

TEST(LocalFilesPopover, EachButtonRunsItsBlock) {
  localFileTypeVC content;
  int pictures = 0;
  int movies = 0;
  testing::showWindow(content, content.sizeHint());
  // Without blocks nothing happens.
  clickAt(*content.pictureBtn(), {10, 10});
  // Gives the click time to be delivered while no block is set; otherwise it could arrive late and
  // be counted by the block installed next.
  QTest::qWait(100);
  content.setPicture([&] { ++pictures; });
  content.setMovies([&] { ++movies; });
  clickAt(*content.pictureBtn(), {10, 10});
  EXPECT_TRUE(QTest::qWaitFor([&] { return pictures == 1; }, 10000));
  clickAt(*content.moviesBtn(), {10, 10});
  EXPECT_TRUE(QTest::qWaitFor([&] { return movies == 1; }, 10000));
  // Still one after the other button was clicked, so the movies button does not run the pictures
  // block and the early click was not counted afterwards.
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(content.pictureBtn()->title(), localizedString("local_pictures"));
}

TEST(PopoverRoot, PutsOneWhiteBackgroundBehindTheWindowContent) {
  QWidget popup(nullptr, Qt::Popup);
  testing::fillBackground(popup, Qt::red);
  auto* root = new MyPopoverRootView(&popup);
  // The root covers only x and y from 10 to 59. The white found at (150, 80) must therefore come
  // from the background view and not from the root.
  root->setGeometry(10, 10, 50, 50);
  testing::showWindow(popup, {200, 100});
  // Called by hand after the window is shown; however often the view has been told about its
  // window, the popup may hold only one background as a direct child.
  root->viewDidMoveToWindow();
  EXPECT_EQ(popup.findChildren<MyPopoverBackgroundView*>(Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_TRUE(sameColour(testing::pixelAt(popup, {150, 80}), Qt::white));
  // The point checked next, (280, 140), lay outside the first size of 200 by 100, so it turns
  // white only if the background follows the resize.
  popup.resize(300, 150);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return sameColour(testing::pixelAt(popup, {280, 140}), Qt::white);
      },
      10000));
  popup.close();
}

TEST(RoundedPanel, WhiteWithRoundedCorners) {
  QWidget window;
  testing::fillBackground(window, Qt::black);
  auto* panel = new BaseView(&window);
  panel->setGeometry(20, 20, 100, 60);
  testing::showWindow(window, {200, 120});
  EXPECT_TRUE(sameColour(testing::pixelAt(window, {70, 50}), Qt::white));
  // The panel's corner pixel must show the black behind it, with a wide tolerance for the smoothed
  // edge. The middle of the same top edge is white, so only the corners are cut.
  EXPECT_TRUE(sameColour(testing::pixelAt(window, {20, 20}), Qt::black, 40));
  EXPECT_TRUE(sameColour(testing::pixelAt(window, {70, 20}), Qt::white));
}

TEST(EscapeTable, EscapePostsTheNotificationAndArrowsDoNothing) {
  QWidget window;
  auto* table = new BaseTableView(&window);
  QStandardItemModel model(3, 1);
  table->setModel(&model);
  table->setGeometry(0, 0, 200, 150);
  testing::showWindow(window, {200, 150});
  table->setFocus();
  // Starts on the first of three rows, so an arrow key that still worked would visibly move the
  // current row to 1.
  table->selectRow(0);
  std::atomic<int> escapes = 0;
  auto& centre = platform::NotificationCenter::defaultCenter();
  const auto token =
      centre.addObserver(kEscKeyDownNotificationName, [&](const platform::Notification& n) {
        // Counts only notifications posted without an object, so one that carried an object would
        // leave the count at 0.
        if (!n.object.has_value()) ++escapes;
      });
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_A);
  EXPECT_EQ(table->currentIndex().row(), 0);
  EXPECT_EQ(escapes, 0);
  QTest::keyClick(table, Qt::Key_Escape);
  // Checked without waiting: the notification has to be delivered before the key event returns.
  EXPECT_EQ(escapes, 1);
  // The default centre outlives this test and the observer refers to a local counter, so it must
  // be removed before the counter goes out of scope.
  centre.removeObserver(token);
}

TEST(CentredTextField, InsetFromTheFontHeight) {
  struct Case {
    qreal height, fontHeight, insetTop;
  };
  // d = floor((H - ceil(F)) / 2) - 5.
  const Case cases[] = {{40, 17, 6}, {40, 16.2, 6}, {30, 17, 1}, {20, 17, -4}, {17, 17, -5}};
  // For height 40 and font height 16.2: ceil gives 17, (40 - 17) / 2 = 11.5, floor gives 11, minus
  // 5 is 6, so top is 106 and height 28. For height 20 and font height 17 the inset is 1 - 5 = -4,
  // and the frame grows to top 96 and height 28.
  for (const auto& c : cases) {
    const QRectF adjusted =
        BaseTextFieldCell::adjustedFrame(QRectF(10, 100, 80, c.height), c.fontHeight);
    EXPECT_DOUBLE_EQ(adjusted.top(), 100 + c.insetTop) << c.height << " " << c.fontHeight;
    EXPECT_DOUBLE_EQ(adjusted.height(), c.height - 2 * c.insetTop);
    EXPECT_DOUBLE_EQ(adjusted.left(), 10);
    EXPECT_DOUBLE_EQ(adjusted.width(), 80);
  }
  BaseTextFieldCell field;
  field.setText("Centred");
  const QRectF frame(0, 0, 100, 40);
  // The instance method must apply the same formula with the height of the field's own font, so
  // the expected value is computed from that font and not from a fixed number.
  const qreal fontHeight = QFontMetricsF(field.font()).height();
  EXPECT_EQ(field.adjustedFrameToVerticallyCenterText(frame),
            BaseTextFieldCell::adjustedFrame(frame, fontHeight));
}

}  // namespace
}  // namespace camclient::app
