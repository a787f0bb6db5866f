// The player's tool bar and the recording indicator as real widgets: the
// presses that reach the delegate, the icons of the on / off states, and the
// indicator's ticks, blinking and elapsed time.

#include <QTest>
#include <array>
#include <string>
#include <vector>

#include "app/AppResources.h"
#include "app/WidgetTestSupport.h"
#include "home/BottomControlView.h"
#include "home/RecordTimeView.h"

namespace camclient::home {
namespace {

using app::testing::clickAt;
using app::testing::showWindow;

struct RecordingDelegate : BottomControlViewDelegate {
  std::vector<std::string> calls;
  void BottomControlViewPlayAction() override { calls.push_back("play"); }
  void BottomControlViewSnapAction() override { calls.push_back("snap"); }
  void BottomControlViewMuteAction() override { calls.push_back("mute"); }
  void BottomControlViewRecordAction() override { calls.push_back("record"); }
  void BottomControlViewFullScreenAction() override { calls.push_back("fullscreen"); }
};

// A delegate that answers only the play button.
struct PlayOnlyDelegate : BottomControlViewDelegate {
  int plays = 0;
  void BottomControlViewPlayAction() override { ++plays; }
};

bool showsIcon(app::KRButton* button, const char* name) {
  return button->normalImage().toImage() == app::appImage(name).toImage();
}

TEST(BottomControlViewTest, ButtonsSitWhereTheBarPlacesThemAndReportTheirPress) {
  BottomControlView bar;
  RecordingDelegate delegate;
  bar.setDelegate(&delegate);
  showWindow(bar, {640, 48});
  const auto& buttons = bar.btnArray();
  // Play / stop alone at the left; from the right: full screen, mute, snapshot, record.
  struct Place {
    int tag;
    int left;
    const char* call;
  };
  const std::array<Place, 5> places{{{BottomControlView::PlayStop, 25, "play"},
                                     {BottomControlView::FullScreen, 640 - 25 - 24, "fullscreen"},
                                     {BottomControlView::Mute, 640 - 80 - 24, "mute"},
                                     {BottomControlView::Snapshot, 640 - 135 - 24, "snap"},
                                     {BottomControlView::Record, 640 - 190 - 24, "record"}}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.call);
    app::KRButton* button = buttons[place.tag];
    EXPECT_EQ(button->geometry(), QRect(place.left, 12, 24, 24));
    EXPECT_EQ(bar.findChild<app::KRButton*>(QStringLiteral("btnArray%1").arg(place.tag)), button);
    delegate.calls.clear();
    clickAt(*button, {12, 12});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.calls.empty(); }, 10000));
    EXPECT_EQ(delegate.calls, std::vector<std::string>{place.call});
    // The bar changes no icon on a press.
    EXPECT_TRUE(showsIcon(button, BottomControlView::iconName(place.tag, false)));
    EXPECT_FALSE(button->selected());
  }
  // The strip is the bar's dark colour.
  EXPECT_TRUE(
      app::testing::sameColour(app::testing::pixelAt(bar, {300, 24}), app::testing::rgb(0x393E40)));
  bar.setDelegate(nullptr);
}

TEST(BottomControlViewTest, PressesWithoutAnAnsweringDelegateDoNothing) {
  BottomControlView bar;
  showWindow(bar, {640, 48});
  app::KRButton* play = bar.btnArray()[BottomControlView::PlayStop];
  clickAt(*play, {12, 12});  // no delegate at all
  QTest::qWait(200);
  EXPECT_TRUE(showsIcon(play, "icon_stop_dark_"));
  PlayOnlyDelegate delegate;
  bar.setDelegate(&delegate);
  clickAt(*bar.btnArray()[BottomControlView::Mute], {12, 12});  // not answered
  clickAt(*play, {12, 12});
  ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.plays == 1; }, 10000));
  bar.setDelegate(nullptr);
}

TEST(BottomControlViewTest, IconsFollowTheSelectedState) {
  BottomControlView bar;
  const auto& buttons = bar.btnArray();
  struct Case {
    int index;
    const char* off;
    const char* on;
  };
  const std::array<Case, 5> cases{{{0, "icon_speaker-on_dark_", "icon_speaker-off_dark_"},
                                   {1, "icon_screenshots_dark_", "icon_screenshots_dark_"},
                                   {2, "icon_stop_dark_", "icon_play_dark_"},
                                   {3, "icon_record_dark_", "icon_record_color_"},
                                   {4, "icon_full-screen_white_", "icon_small-screen_white_"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    app::KRButton* button = buttons[c.index];
    EXPECT_TRUE(showsIcon(button, c.off));
    bar.updateIconAtIndex(c.index);
    EXPECT_TRUE(button->selected());
    EXPECT_TRUE(showsIcon(button, c.on));
    bar.updateIconAtIndex(c.index);  // twice: back to the first icon
    EXPECT_FALSE(button->selected());
    EXPECT_TRUE(showsIcon(button, c.off));
  }
  bar.playIcon();
  EXPECT_TRUE(buttons[2]->selected());
  EXPECT_TRUE(showsIcon(buttons[2], "icon_play_dark_"));
  bar.playIcon();  // not a flip
  EXPECT_TRUE(buttons[2]->selected());
  bar.pauseIcon();
  EXPECT_FALSE(buttons[2]->selected());
  EXPECT_TRUE(showsIcon(buttons[2], "icon_stop_dark_"));
}

TEST(RecordTimeViewTest, TicksBlinkTheDotAndCountFromTheThirdTick) {
  RecordTimeView view;
  view.resize(90, 24);
  view.showRecordView();
  view.beginSecondsAdd();
  view.timer()->stop();  // the ticks are driven by hand below
  struct Tick {
    int tick;
    const char* label;
  };
  const std::array<Tick, 6> ticks{{{1, "00:00:00"},
                                   {2, "00:00:00"},
                                   {3, "00:00:01"},
                                   {62, "00:01:00"},
                                   {3602, "01:00:00"},
                                   {100 * 3600 + 2, "100:00:00"}}};
  int done = 0;
  for (const Tick& t : ticks) {
    while (done < t.tick) {
      view.timerAction();
      ++done;
      // Hidden on odd ticks, shown on even ones.
      ASSERT_EQ(view.recordIndicator()->isHidden(), done % 2 == 1) << done;
    }
    EXPECT_EQ(view.timeLabel()->text().toStdString(), t.label) << t.tick;
  }
}

TEST(RecordTimeViewTest, RunningTimerTicksAtOnceThenEverySecond) {
  RecordTimeView view;
  showWindow(view, {90, 24});
  view.showRecordView();
  // Paused until beginSecondsAdd: nothing changes.
  QTest::qWait(1500);
  EXPECT_EQ(view.seconds(), 0);
  EXPECT_EQ(view.timeLabel()->text(), "00:00:00");
  EXPECT_TRUE(view.recordIndicator()->isVisible());
  view.beginSecondsAdd();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.seconds() >= 1; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.seconds() >= 3; }, 20000));
  EXPECT_NE(view.timeLabel()->text(), "00:00:00");
  // The dot is the recording red while it shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.recordIndicator()->isVisible(); }, 10000));
  const QImage image = view.grab().toImage();
  EXPECT_TRUE(app::testing::regionHasColour(
      image, QRect(QPoint(6, 9) * image.devicePixelRatio(), QSize(4, 4)),
      app::testing::rgb(0xFF5252)));

  // Dismissed and shown again: a fresh label and dot, a paused timer.
  view.disMissRecordView();
  EXPECT_EQ(view.timer(), nullptr);
  EXPECT_EQ(view.timeLabel(), nullptr);
  EXPECT_EQ(view.recordIndicator(), nullptr);
  view.disMissRecordView();  // idle: nothing
  view.showRecordView();
  EXPECT_EQ(view.timeLabel()->text(), "00:00:00");
  EXPECT_TRUE(view.recordIndicator()->isVisible());
  EXPECT_EQ(view.seconds(), 0);
  EXPECT_FALSE(view.timer()->isActive());
}

}  // namespace
}  // namespace camclient::home
