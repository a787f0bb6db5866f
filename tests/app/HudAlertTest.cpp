// The shared HUD alert over a real window: placement and text fitting, the
// 2.0-second dismissal restarted by a new alert, dismissal by clicks outside
// (which still reach their targets) and on it, the type that stays, and that
// a dismissed alert is hidden so clicks reach the controls under it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "app/RQHudAlert.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::app {
namespace {

using testing::clickAt;

class HudAlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A button under the place of the alert, and one elsewhere.
    under = new QPushButton("under", &window);
    under->setGeometry(100, 240, 200, 55);
    elsewhere = new QPushButton("elsewhere", &window);
    elsewhere->setGeometry(10, 10, 100, 30);
    testing::showWindow(window, {400, 300});
  }
  void TearDown() override {
    RQHudAlert::dismisWindow();
    EXPECT_TRUE(QTest::qWaitFor([] { return !panel() || !panel()->isVisible(); }, 10000));
  }

  static RQHudAlertWindow* panel() { return RQHudAlert::shared().window(); }
  static bool faded() { return !panel()->isVisible(); }
  static bool waitFaded() {
    return QTest::qWaitFor([] { return faded(); }, 10000);
  }

  QWidget window;
  QPushButton* under = nullptr;
  QPushButton* elsewhere = nullptr;
};

TEST_F(HudAlertTest, FitsTheTextAndStandsCentredAboveTheBottom) {
  const QString message = "The camera has gone away for now";
  const QImage before = window.grab().toImage();
  RQHudAlert::alertWithWindow_type_message(under, RQHudAlertFitText, message);
  RQHudAlertWindow* alert = panel();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->parentWidget(), &window);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(RQHudAlert::shared().alertType(), RQHudAlertFitText);
  QLabel* field = window.findChild<QLabel*>("messageField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), message);
  const int expected =
      static_cast<int>(
          std::ceil(static_cast<float>(QFontMetricsF(field->font()).horizontalAdvance(message)))) +
      20;
  EXPECT_EQ(alert->width(), expected);
  EXPECT_EQ(alert->x(), 200 - expected / 2);
  EXPECT_EQ(alert->geometry().bottom() + 1, 300 - 5);
  // Half-transparent black over what was there once faded in (probed in the
  // padding left of the text).
  const QPoint probe(alert->x() + 5, alert->y() + alert->height() / 2);
  const QColor was = before.pixelColor(probe * before.devicePixelRatio());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return testing::sameColour(testing::pixelAt(window, probe), was.darker(200), 12); },
      10000));
  // A longer text makes it wider, still centred.
  const int shortWidth = alert->width();
  RQHudAlert::alertWithWindow_type_message(under, RQHudAlertFitText,
                                           message + " and will be back soon");
  EXPECT_GT(alert->width(), shortWidth);
  EXPECT_EQ(alert->x(), 200 - alert->width() / 2);
}

TEST_F(HudAlertTest, MessagesArePlainText) {
  RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertSuccess,
                                           "<b>Camera</b> &amp; <i>x</i>");
  QLabel* field = window.findChild<QLabel*>("messageField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->textFormat(), Qt::PlainText);
  EXPECT_EQ(field->text(), "<b>Camera</b> &amp; <i>x</i>");
}

TEST_F(HudAlertTest, ASecondAlertReplacesTheFirstAndRestartsTheTime) {
  RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertFitText, "first");
  QTest::qWait(1000);
  RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertFitText, "second");
  QElapsedTimer sinceSecond;
  sinceSecond.start();
  EXPECT_EQ(RQHudAlert::shared().messageField()->text(), "second");
  EXPECT_FALSE(faded());
  // The first alert's time would have run out 1 s after the second: it fades
  // only 2.0 s after the second.
  EXPECT_TRUE(waitFaded());
  EXPECT_GE(sinceSecond.elapsed(), 2000);
}

// Dismissed: hidden and passed over by the pointer, and shown again by the
// next alert.
TEST_F(HudAlertTest, ADismissedAlertLetsClicksThroughAndIsReused) {
  QSignalSpy underClicks(under, &QPushButton::clicked);
  RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertSuccess, "signed in");
  RQHudAlertWindow* alert = panel();
  const QPoint middle = alert->geometry().center();
  ASSERT_TRUE(under->geometry().contains(middle));
  // A click on the alert fades it and does not reach the button.
  clickAt(window, middle);
  EXPECT_TRUE(waitFaded());
  EXPECT_EQ(underClicks.count(), 0);
  // Now the same place reaches the button.
  clickAt(window, middle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return underClicks.count() == 1; }, 10000));

  RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertSuccess, "again");
  EXPECT_EQ(panel(), alert);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_FALSE(alert->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(HudAlertTest, AClickOutsideFadesItAndStillWorks) {
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
    QSignalSpy clicks(elsewhere, &QPushButton::clicked);
    RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertSuccess, "notice");
    ASSERT_TRUE(RQHudAlert::shared().clickWatchInstalled());
    clickAt(*elsewhere, {50, 15}, button);
    EXPECT_FALSE(RQHudAlert::shared().clickWatchInstalled());
    EXPECT_TRUE(waitFaded());
    if (button == Qt::LeftButton) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }, 10000));
    }
  }
}

TEST_F(HudAlertTest, TheStayingTypeIgnoresClicksAndTime) {
  RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertStay, "stays");
  EXPECT_FALSE(RQHudAlert::shared().dismissPending());
  EXPECT_FALSE(RQHudAlert::shared().clickWatchInstalled());
  clickAt(window, panel()->geometry().center());
  clickAt(*elsewhere, {50, 15});
  QTest::qWait(2600);
  EXPECT_TRUE(panel()->isVisible());
  RQHudAlert::dismisWindow();
  EXPECT_TRUE(waitFaded());
}

TEST(HudAlertWithoutWindow, ShowsOnItsOwnUnplaced) {
  RQHudAlert::alertWithWindow_type_message(nullptr, RQHudAlertSuccess, "no window");
  RQHudAlertWindow* alert = RQHudAlert::shared().window();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->parentWidget(), nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alert->isVisible(); }, 10000));
  // Shown over a window again afterwards, it goes back into it.
  QWidget window;
  testing::showWindow(window);
  RQHudAlert::alertWithWindow_type_message(&window, RQHudAlertFitText, "back");
  EXPECT_EQ(RQHudAlert::shared().window()->parentWidget(), &window);
  RQHudAlert::dismisWindow();
}

}  // namespace
}  // namespace camclient::app
