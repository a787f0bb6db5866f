// The display status of a camera row from the cloud's online state, the
// connection status and the share, and the badge that shows each code.
#include <gtest/gtest.h>

#include "app/LocalizedStrings.h"
#include "app/WidgetTestSupport.h"
#include "home/CameraDisplayStatus.h"
#include "home/CameraStatusView.h"

namespace camclient::home {
namespace {

using app::testing::rgb;
using app::testing::sameColour;

// One row of the table. "before" is the code the camera row already holds; it matters because some
// inputs decide nothing and must hand it back unchanged.
struct StatusCase {
  const char* what;
  DisplayStatusInputs in;
  std::uint64_t before;
  std::uint64_t expected;
};

// A configured camera that the cloud reports online. The braces fill DisplayStatusInputs by
// position, so this breaks silently if two bool fields there change places. The defaults describe
// the user's own camera.
DisplayStatusInputs online(int connection, bool shared = false, bool valid = true) {
  return {true, kCloudOnline, connection, shared, valid};
}

// The rows pin the precedence: offline and upgrading win over a withdrawn share, while online and
// hibernating give way to it. Where a code is decided, "before" differs from the expected one, so
// a function that merely returned its input would fail. Where the code is kept, 7 comes back as 7
// and 0 as undecided.
TEST(DisplayStatus, FollowsCloudStateConnectionAndShare) {
  const StatusCase cases[] = {
      {"no camera configuration", {false, kCloudOnline, 2, false, true}, 1, kDisplayConnecting},
      {"cloud offline", {true, kCloudOffline, 2, false, true}, 1, kDisplayOffline},
      {"cloud offline, withdrawn share: the share test is skipped",
       {true, kCloudOffline, 2, true, false},
       0,
       kDisplayOffline},
      {"upgrading", {true, kCloudUpgrading, 2, true, false}, 0, kDisplayUpgrading},
      {"online and connected", online(2), 0, kDisplayOnline},
      {"online, connecting", online(1), 0, kDisplayConnectingInProgress},
      {"online, disconnected", online(6), 1, kDisplayOffline},
      {"online, connect failed or timed out", online(3), 1, kDisplayOffline},
      {"online, connection found it offline", online(4), 7, kDisplayOffline},
      {"online, not yet connected", online(5), 1, kDisplayConnecting},
      {"online, no connection record keeps the code", online(0), 7, kDisplayConnectingInProgress},
      {"online, no record on a new row", online(0), 0, kDisplayUndecided},
      {"online, connected, withdrawn share", online(2, true, false), 0, kDisplayDeleted},
      {"online, connected, share still valid", online(2, true, true), 0, kDisplayOnline},
      {"own camera with a false share flag is not a share", online(2, false, false), 0,
       kDisplayOnline},
      {"hibernating keeps the code",
       {true, kCloudHibernating, 2, false, true},
       0,
       kDisplayUndecided},
      {"hibernating, withdrawn share",
       {true, kCloudHibernating, 2, true, false},
       1,
       kDisplayDeleted},
      {"unknown cloud state keeps the code", {true, 3, 2, false, true}, 2, kDisplayOffline},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deriveDisplayStatus(c.in, c.before), c.expected) << c.what;
  }
}

struct LookCase {
  std::uint64_t code;
  std::uint32_t rgb;
  const char* key;
};

// Both columns are needed to tell the codes apart: 5 and 7 share a text and differ in colour,
// while 2, 5 and 6 share a colour and differ in text or key.
const LookCase kLooks[] = {
    {1, 0x2979FF, "home_online"},     {2, 0x95A5AD, "home_offline"},
    {3, 0x61727A, "set_off"},         {4, 0xFBB507, "set_upgrading"},
    {5, 0x95A5AD, "home_connecting"}, {6, 0x95A5AD, "common_deleted"},
    {7, 0xFFB74D, "home_connecting"},
};

// A point of the plate clear of its rounded corners and of the text.
QColor plateColour(CameraStatusView& badge) {
  // The plate is 64 x 20, so x = 32 is its middle and y = 1 lies just under the top edge, above
  // the letters.
  return app::testing::pixelAt(*badge.statusBGView(), QPoint(32, 1));
}

TEST(CameraStatusViewTest, ShowsEachCodeAndIgnoresOthers) {
  QWidget window;
  // The window owns the badge as its child and deletes it when the test ends.
  auto* badge = new CameraStatusView(&window);
  badge->move(10, 10);
  app::testing::showWindow(window, {120, 60});
  // A new badge looks like code 5.
  EXPECT_EQ(badge->statusLabel()->text(), app::localizedString("home_connecting"));
  EXPECT_TRUE(sameColour(plateColour(*badge), rgb(0x95A5AD)));
  EXPECT_EQ(badge->statusBGView()->size(), QSize(64, 20));
  for (const auto& look : kLooks) {
    badge->updateStatus(look.code);
    EXPECT_EQ(badge->statusLabel()->text(), app::localizedString(look.key)) << look.code;
    // Guards the check above, which would also pass if the key had no text and both sides were
    // empty.
    EXPECT_FALSE(badge->statusLabel()->text().isEmpty()) << look.code;
    EXPECT_TRUE(sameColour(plateColour(*badge), rgb(look.rgb))) << look.code;
    // The whole text is on the plate, none of it cut off at its sides.
    const QLabel& label = *badge->statusLabel();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), badge->statusBGView()->width())
        << look.code << " " << label.text().toStdString();
  }
  // Code 4 is the starting point because its colour occurs nowhere else in the table, so a fall
  // back to another look would show.
  badge->updateStatus(4);
  // 0 and 8 are the neighbours of the valid range 1 to 7, and 100 is far outside it.
  for (std::uint64_t ignored : {0u, 8u, 100u}) {
    badge->updateStatus(ignored);
    EXPECT_EQ(badge->statusLabel()->text(), app::localizedString("set_upgrading")) << ignored;
    EXPECT_TRUE(sameColour(plateColour(*badge), rgb(0xFBB507))) << ignored;
  }
}

}  // namespace
}  // namespace camclient::home
