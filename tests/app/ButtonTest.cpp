// The drawn buttons: looks per state read from grabbed pixels, the pointer
// handling (hover, press, release inside and outside, toggling), the action
// sent after the release, the disabled button, the title styling, the
// standard button's setters and the side-bar tab button.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/DKRBAnswerButton.h"
#include "app/KRButton.h"
#include "app/NSColorHex.h"
#include "app/TabbarBtn.h"
#include "app/TouchDownBtn.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::app {
namespace {

using testing::clickAt;
using testing::moveTo;
using testing::pixelAt;
using testing::pressAt;
using testing::releaseAt;
using testing::rgb;
using testing::sameColour;

TEST(NSColorHex, ComponentsFromHexValues) {
  struct Case {
    QColor colour;
    int red, green, blue;
    double alpha;
  };
  const Case cases[] = {
      {NSColorHex::colorWithRGB(0x2979FF), 41, 121, 255, 1.0},
      {NSColorHex::colorWithRGB(0xAB263238), 0x26, 0x32, 0x38, 1.0},  // bits above 24 ignored
      {NSColorHex::colorWithRGB_alpha(0xFF5252, 0.35), 0xFF, 0x52, 0x52, 0.35},
      {NSColorHex::colorWithRGBA(0x80393E40), 0x39, 0x3E, 0x40, 128 / 255.0},
      {NSColorHex::mainColor(), 41, 121, 255, 1.0},
      {NSColorHex::mainColorWithAlpha(0.4), 41, 121, 255, 0.4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.colour.red(), c.red);
    EXPECT_EQ(c.colour.green(), c.green);
    EXPECT_EQ(c.colour.blue(), c.blue);
    EXPECT_NEAR(c.colour.alphaF(), c.alpha, 1e-3);
  }
  EXPECT_FLOAT_EQ(NSColorHex::colorWithRGB(0x2979FF).redF(), 41.0f / 255.0f);
}

// A window with one button whose four looks have distinct backgrounds.
class AnswerButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    button = new DKRBAnswerButton(&window);
    button->setObjectName("button");
    button->setGeometry(50, 50, 120, 40);
    button->setBackgroundNormalColor(rgb(kNormal));
    button->setBackgroundHoverColor(rgb(kHover));
    button->setBackgroundHighlightColor(rgb(kHighlight));
    button->setBackgroundSelectedColor(rgb(kSelected));
    button->updateButtonApperaceWithState(button->buttonState());
    testing::showWindow(window);
    // Start with the pointer away from the button.
    moveTo(window, {5, 5});
    QTest::qWait(50);
  }

  QColor background() { return pixelAt(*button, {4, 20}); }
  bool shows(std::uint32_t colour) {
    return QTest::qWaitFor([&] { return sameColour(background(), rgb(colour)); }, 10000);
  }

  static constexpr std::uint32_t kNormal = 0x102030, kHover = 0x405060, kHighlight = 0x708090,
                                 kSelected = 0xA0B0C0;
  QWidget window;
  DKRBAnswerButton* button = nullptr;
};

TEST_F(AnswerButtonTest, LooksFollowThePointerAndClicksToggleSelection) {
  QSignalSpy actions(button, &QAbstractButton::clicked);
  ASSERT_TRUE(shows(kNormal));
  moveTo(*button, {60, 20});
  EXPECT_TRUE(shows(kHover));
  EXPECT_TRUE(button->hover());
  EXPECT_EQ(button->buttonState(), DKRBAnswerButton::Hover);
  pressAt(*button, {60, 20});
  EXPECT_TRUE(shows(kHighlight));
  releaseAt(*button, {60, 20});
  EXPECT_TRUE(shows(kSelected));
  EXPECT_TRUE(button->selected());
  EXPECT_TRUE(QTest::qWaitFor([&] { return actions.count() == 1; }, 10000));
  // Selected: leaving keeps the selected look; the next click deselects.
  moveTo(window, {5, 5});
  EXPECT_TRUE(shows(kSelected));
  clickAt(*button, {60, 20});
  EXPECT_TRUE(shows(kNormal));
  EXPECT_FALSE(button->selected());
  EXPECT_TRUE(QTest::qWaitFor([&] { return actions.count() == 2; }, 10000));
}

TEST_F(AnswerButtonTest, ReleaseOutsideReturnsToNormalAndSendsNothing) {
  QSignalSpy actions(button, &QAbstractButton::clicked);
  moveTo(*button, {60, 20});
  pressAt(*button, {60, 20});
  ASSERT_TRUE(shows(kHighlight));
  moveTo(*button, {200, 100});
  releaseAt(*button, {200, 100});
  EXPECT_TRUE(shows(kNormal));
  EXPECT_FALSE(button->selected());
  QTest::qWait(300);
  EXPECT_EQ(actions.count(), 0);
}

TEST_F(AnswerButtonTest, WithoutSelectionAClickActsAndReturnsToNormal) {
  button->setCanSelected(false);
  QSignalSpy actions(button, &QAbstractButton::clicked);
  clickAt(*button, {60, 20});
  EXPECT_TRUE(shows(kNormal));
  EXPECT_FALSE(button->selected());
  EXPECT_TRUE(QTest::qWaitFor([&] { return actions.count() == 1; }, 10000));
}

// A disabled button shows no highlight and never acts, also when it ignores
// the pointer (cannotHover), which otherwise acts on every release.
TEST_F(AnswerButtonTest, DisabledButtonNeverActs) {
  for (const bool cannotHover : {false, true}) {
    SCOPED_TRACE(cannotHover ? "cannotHover" : "hover tracking");
    button->setCannotHover(cannotHover);
    button->setEnabled(false);
    QSignalSpy actions(button, &QAbstractButton::clicked);
    moveTo(*button, {60, 20});
    // The pointer still hovers it (unless it ignores the pointer); a press
    // does not highlight it.
    const std::uint32_t resting = cannotHover ? kNormal : kHover;
    pressAt(*button, {60, 20});
    QTest::qWait(100);
    EXPECT_TRUE(shows(resting));
    releaseAt(*button, {60, 20});
    QTest::qWait(300);
    EXPECT_TRUE(shows(resting));
    EXPECT_EQ(actions.count(), 0);
    moveTo(window, {5, 5});
    button->setEnabled(true);
  }
}

TEST_F(AnswerButtonTest, CannotHoverIgnoresThePointerButActsOnRelease) {
  button->setCannotHover(true);
  QSignalSpy actions(button, &QAbstractButton::clicked);
  moveTo(*button, {60, 20});
  pressAt(*button, {60, 20});
  QTest::qWait(100);
  EXPECT_TRUE(shows(kNormal));
  EXPECT_FALSE(button->hover());
  releaseAt(*button, {60, 20});
  EXPECT_TRUE(QTest::qWaitFor([&] { return actions.count() == 1; }, 10000));
  EXPECT_TRUE(shows(kNormal));
}

TEST_F(AnswerButtonTest, ForcedStateAppliesOnlyWhenItChanges) {
  button->setButtonState(DKRBAnswerButton::Selected);
  EXPECT_TRUE(button->selected());
  EXPECT_TRUE(shows(kSelected));
  // The same state again does not re-apply the look with the new colour.
  button->setBackgroundSelectedColor(rgb(0x00FF00));
  button->setButtonState(DKRBAnswerButton::Selected);
  QTest::qWait(100);
  EXPECT_TRUE(shows(kSelected));
  button->updateButtonApperaceWithState(DKRBAnswerButton::Selected);
  EXPECT_TRUE(shows(0x00FF00));
  button->setButtonState(DKRBAnswerButton::Normal);
  EXPECT_FALSE(button->selected());
  EXPECT_TRUE(shows(kNormal));
}

TEST_F(AnswerButtonTest, BorderAndRadiusShowOnlyWithHasBorder) {
  button->setBorderNormalColor(rgb(0xFF0000));
  button->setBorderNormalWidth(3);
  button->setCornerNormalRadius(15);
  button->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  QTest::qWait(50);
  // Without hasBorder: square corners, no border.
  EXPECT_TRUE(sameColour(pixelAt(*button, {1, 20}), rgb(kNormal)));
  EXPECT_TRUE(sameColour(pixelAt(*button, {0, 0}), rgb(kNormal)));
  button->setHasBorder(true);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return sameColour(pixelAt(*button, {1, 20}), rgb(0xFF0000));
      },
      10000));
  // The rounded corner lets the window show through.
  const QColor windowColour = window.palette().color(QPalette::Window);
  EXPECT_TRUE(sameColour(pixelAt(*button, {0, 0}), windowColour, 20));
}

TEST(AnswerButtonTitle, StylingFollowsTheTitleColour) {
  QWidget window;
  auto* button = new DKRBAnswerButton(&window);
  button->setGeometry(10, 10, 160, 40);
  button->setBackgroundNormalColor(rgb(0xFFFFFF));
  button->setNormalColor(rgb(0xFF0000));
  button->updateButtonApperaceWithState(0);
  // No title: never styled.
  EXPECT_FALSE(button->titleColorShown().isValid());
  button->setTitle("WWWW");
  EXPECT_EQ(button->titleColorShown(), rgb(0xFF0000));
  EXPECT_EQ(button->titleFontShown().pixelSize(), 16);
  EXPECT_TRUE(button->titleFontShown().bold());
  EXPECT_DOUBLE_EQ(button->titleSpacingShown(), 2.0);
  testing::showWindow(window);
  const QImage grab = button->grab().toImage();
  EXPECT_TRUE(testing::regionHasColour(grab, QRect(40, 8, 80, 24), rgb(0xFF0000)));

  // A new font size shows only once the title colour changes.
  button->setTitleFontSize(12);
  button->updateButtonApperaceWithState(0);
  EXPECT_EQ(button->titleFontShown().pixelSize(), 16);
  button->setHoverColor(rgb(0x0000FF));
  button->updateButtonApperaceWithState(1);
  EXPECT_EQ(button->titleColorShown(), rgb(0x0000FF));
  EXPECT_EQ(button->titleFontShown().pixelSize(), 12);
  EXPECT_FALSE(button->titleFontShown().bold());
  EXPECT_DOUBLE_EQ(button->titleSpacingShown(), 2.0);

  // Without the separator the sized title keeps only its small spacing.
  button->setNoSep(true);
  button->setTitle("WWWW");
  EXPECT_DOUBLE_EQ(button->titleSpacingShown(), 0.4);
}

TEST(StandardButton, RadiusShowsAtTheNextLookChange) {
  QWidget window;
  testing::fillBackground(window, rgb(0xFFFFFF));
  auto* button = new KRButton(&window);
  button->setGeometry(20, 20, 100, 40);
  button->setBgColor(rgb(0x2979FF));
  button->setTitleColor(rgb(0xFFFFFF));
  button->updateButtonApperaceWithState(0);
  testing::showWindow(window);
  EXPECT_TRUE(sameColour(pixelAt(*button, {1, 1}), rgb(0x2979FF)));

  button->setCorRadis(18);
  EXPECT_DOUBLE_EQ(button->corRadis(), 18);
  EXPECT_TRUE(button->hasBorder());
  EXPECT_FALSE(button->canSelected());
  QTest::qWait(100);
  EXPECT_TRUE(sameColour(pixelAt(*button, {1, 1}), rgb(0x2979FF)));
  button->updateButtonApperaceWithState(button->buttonState());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return sameColour(pixelAt(*button, {1, 1}), rgb(0xFFFFFF));
      },
      10000));
  // The middle of the edge stays the background: the border width is 0.
  EXPECT_TRUE(sameColour(pixelAt(*button, {50, 0}), rgb(0x2979FF)));

  for (std::uint64_t state = 0; state < 4; ++state) {
    button->updateButtonApperaceWithState(state);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return sameColour(pixelAt(*button, {50, 5}), rgb(0x2979FF));
        },
        10000))
        << "state " << state;
  }
  button->setCorRadisWithBord(6);
  EXPECT_DOUBLE_EQ(button->corRadisWithBord(), 6);
  EXPECT_DOUBLE_EQ(button->borderSelectedWidth(), 1.0);
  button->setCorRadisWithBord_Bord(6, 3);
  EXPECT_DOUBLE_EQ(button->borderHighlightWidth(), 3.0);
}

TEST(SideBarTab, ImagesAndTitleColourFollowSelectionAndPress) {
  QWidget window;
  auto* tab = new TabbarBtn(&window);
  tab->setObjectName("tab");
  tab->setGeometry(10, 10, 60, 60);
  tab->setText("Camera");
  tab->setNormalImageName("icon_device_mid_");
  tab->setDownImageName("icon_device_color_");
  tab->setSelected(false);
  testing::showWindow(window);
  EXPECT_EQ(tab->shownImageName(), "icon_device_mid_");
  EXPECT_EQ(tab->fontColor(), NSColorHex::colorWithRGB(0x95A5AD));
  QSignalSpy clicks(tab, &QAbstractButton::clicked);

  pressAt(*tab, {30, 30});
  EXPECT_EQ(tab->shownImageName(), "icon_device_color_");
  releaseAt(*tab, {30, 30});
  EXPECT_EQ(tab->shownImageName(), "icon_device_mid_");
  EXPECT_EQ(clicks.count(), 1);

  tab->setSelected(true);
  EXPECT_EQ(tab->shownImageName(), "icon_device_color_");
  EXPECT_EQ(tab->fontColor(), NSColorHex::mainColor());
  // The selected tab keeps its image after a click and when the pointer leaves.
  clickAt(*tab, {30, 30});
  moveTo(window, {200, 200});
  EXPECT_EQ(tab->shownImageName(), "icon_device_color_");
  // The accent image is drawn: some pixel of the tab is the accent colour.
  EXPECT_TRUE(testing::regionHasColour(tab->grab().toImage(), QRect(0, 0, 60, 40), rgb(0x2979FF)));
}

}  // namespace
}  // namespace camclient::app

namespace camclient::app {
namespace {

TEST(PressAndHold, TicksWithTheTagWhileHeldAndStopsAtRelease) {
  QWidget window;
  auto* arrow = new TouchDownBtn(&window);
  arrow->setObjectName("arrow");
  arrow->setGeometry(20, 20, 28, 28);
  arrow->setTag(3);
  std::vector<std::int64_t> ticks;
  arrow->setTouchDown([&](std::int64_t tag) { ticks.push_back(tag); });
  QSignalSpy actions(arrow, &QAbstractButton::clicked);
  testing::showWindow(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrow->timer() != nullptr; }, 10000));
  // Paused from the first drawing: no tick reaches the block.
  QTest::qWait(1600);
  EXPECT_TRUE(ticks.empty());

  moveTo(*arrow, {14, 14});
  pressAt(*arrow, {14, 14});
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 2; }, 20000));
  releaseAt(*arrow, {14, 14});
  const std::size_t held = ticks.size();
  for (const auto tag : ticks) EXPECT_EQ(tag, 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return actions.count() == 1; }, 10000));
  QTest::qWait(1600);
  EXPECT_EQ(ticks.size(), held);

  // Held and dragged out: the repeat goes on until the release, which
  // outside the button pauses it and sends no action.
  pressAt(*arrow, {14, 14});
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.size() > held; }, 20000));
  moveTo(window, {200, 200});
  releaseAt(window, {200, 200});
  const std::size_t released = ticks.size();
  QTest::qWait(1600);
  EXPECT_EQ(ticks.size(), released);
  EXPECT_EQ(actions.count(), 1);
}

}  // namespace
}  // namespace camclient::app
