// The create-group row as a real window: its look and its tap block.
#include <gtest/gtest.h>

#include <QTest>

#include "app/LocalizedStrings.h"
#include "home/CreatGroupCell.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::home {
namespace {

TEST(CreatGroupCell, ShowsTheCreateBoxAndRunsItsTapActionOnAClick) {
  CreatGroupCell cell;
  app::testing::showWindow(cell, {240, CreatGroupCell::kRowHeight});
  EXPECT_EQ(cell.label()->text(), app::localizedString("quadScreen_creatGroup"));
  // The box is inset by 12 on each side: 240 - 2 x 12 = 216.
  EXPECT_EQ(cell.box()->geometry(), QRect(12, 7, 216, 32));
  const QImage grab = cell.grab().toImage();
  // Grabbed pixels are device pixels, so the logical points below are multiplied by this ratio.
  const double ratio = grab.devicePixelRatio();
  EXPECT_TRUE(app::testing::sameColour(grab.pixelColor(QPoint(20, 20) * ratio),
                                       app::testing::rgb(0xDDE9FF)));
  // Searches an area, with a tolerance of 60, because the exact pixels of the text depend on font
  // and smoothing.
  EXPECT_TRUE(app::testing::regionHasColour(grab,
                                            QRect(QPoint(60, 16) * ratio, QPoint(180, 30) * ratio),
                                            app::testing::rgb(0x2979FF), 60))
      << "the label in the main colour";

  cell.selectCellAction();  // no block yet: nothing
  int taps = 0;
  cell.setTapAction([&] { ++taps; });
  // The point lies inside the box, which spans x 12 to 227 and y 7 to 38.
  app::testing::clickAt(cell, {200, 23});
  ASSERT_TRUE(QTest::qWaitFor([&] { return taps == 1; }, 20000));
}

}  // namespace
}  // namespace camclient::home
