// The relay viewing count-down overlay: its texts for each seconds-left value,
// its layout, the continue and info buttons, and a real count-down driving it
// to completion the way the live views do (shown for the last seconds, then
// "Have stopped").
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "app/CountDownInstance.h"
#include "app/CountDownView.h"
#include "app/LocalizedStrings.h"
#include "app/WhyStopVC.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::app {
namespace {

using testing::clickAt;

class CountDownViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::fillBackground(window, Qt::black);
    view = new CountDownView(&window);
    view->setGeometry(45, 160, 210, 25);
    testing::showWindow(window, {300, 200});
  }

  QWidget window;
  CountDownView* view = nullptr;
};

TEST_F(CountDownViewTest, TextsForEachSecondsLeftValue) {
  struct Case {
    const char* text;
    const char* stop;
    bool timeShown;
    const char* time;
  };
  const Case cases[] = {
      {"20", "Stop after", true, "20s"},    {"1", "Stop after", true, "1s"},
      {" 7 s", "Stop after", true, "7s"},   {"0", "Have stopped", false, "0s"},
      {"-3", "Have stopped", false, "-3s"}, {"soon", "Have stopped", false, "0s"},
      {"", "Have stopped", false, "0s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    view->setCountMsg(c.text);
    EXPECT_EQ(view->countMsg(), c.text);
    EXPECT_EQ(view->stopLabel()->text(), c.stop);
    EXPECT_EQ(view->timeLabel()->isVisible(), c.timeShown);
    EXPECT_EQ(view->timeLabel()->text(), c.time);
  }
}

TEST_F(CountDownViewTest, LayoutAndButtons) {
  EXPECT_EQ(view->stopLabel()->objectName(), "stopLabel");
  EXPECT_EQ(view->stopLabel()->text(), "Stop after");
  EXPECT_EQ(view->timeLabel()->text(), "10s");
  EXPECT_EQ(view->infoBtn()->geometry(), QRect(8, 0, 24, 24));
  EXPECT_EQ(view->stopLabel()->x(), 37);
  EXPECT_EQ(view->stopLabel()->height(), 15);
  EXPECT_EQ(view->timeLabel()->x(), view->stopLabel()->geometry().right() + 3);
  EXPECT_EQ(view->continueBtn()->geometry(), QRect(125, 5, 80, 15));
  EXPECT_EQ(view->continueBtn()->title(), localizedString("common_continue"));
  // Dark translucent panel with white texts over the black picture.
  const QImage grab = window.grab().toImage();
  const QColor panel = grab.pixelColor(45 + 110, 160 + 2);
  EXPECT_TRUE(testing::sameColour(panel, QColor(0x26 * 0.4, 0x32 * 0.4, 0x38 * 0.4), 6));
  EXPECT_TRUE(testing::regionHasColour(grab, view->stopLabel()->geometry().translated(45, 160),
                                       Qt::white, 60));

  int continues = 0;
  view->setBtnPressed([&] { ++continues; });
  clickAt(*view->continueBtn(), {40, 7});
  EXPECT_TRUE(QTest::qWaitFor([&] { return continues == 1; }, 10000));

  // The info button opens the explanation in a transient popover, made once.
  clickAt(*view->infoBtn(), {12, 12});
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->popOver()->isVisible(); }, 10000));
  QWidget* popover = view->popOver();
  auto* why = popover->findChild<WhyStopVC*>();
  ASSERT_NE(why, nullptr);
  EXPECT_EQ(why->content()->text(),
            "Through the Internet, it allow to \nview live video for up to 10 minutes\neach time.\n"
            "Click \"Continue\" to continue viewing.");
  EXPECT_EQ(why->content()->palette().color(QPalette::WindowText), QColor(0x26, 0x32, 0x38));
  popover->close();
  view->infoAction(nullptr);
  EXPECT_EQ(view->popOver(), popover);
  EXPECT_TRUE(popover->isVisible());
  popover->close();
}

// A host's blocks as the live views set them, on a count-down with short
// ticks: the view shows for the last seconds and ends with "Have stopped".
TEST_F(CountDownViewTest, ARealCountDownRunsItToCompletion) {
  view->hide();
  CountDownInstance countDown;
  countDown.timer()->setTi(0.1);
  std::vector<QString> shown;
  bool completed = false;
  countDown.beginCountDown_countDownProcess_completionBlock(
      25,
      [&](std::int64_t left) {
        if (left > 20) return;
        view->show();
        view->setCountMsg(QString::number(left));
        shown.push_back(view->timeLabel()->text());
      },
      [&](std::int64_t left) {
        view->setCountMsg(QString::number(left));
        completed = true;
      });
  ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 30000));
  ASSERT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown.front(), "20s");
  EXPECT_EQ(shown.back(), "1s");
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->stopLabel()->text(), "Have stopped");
  EXPECT_FALSE(view->timeLabel()->isVisible());
  EXPECT_EQ(countDown.currentCount(), 0);
}

}  // namespace
}  // namespace camclient::app
