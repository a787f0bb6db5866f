// The login window's mode tabs (closures only on a real change, before the
// looks change; the bars follow) and the sign-in loading overlay covering the
// login view with its box and playing animation.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "app/KRLoadingView.h"
#include "app/LocalizedStrings.h"
#include "app/LoginTypeView.h"
#include "app/NSColorHex.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::app {
namespace {

using testing::clickAt;
using testing::rgb;
using testing::sameColour;

// Exercises two login widgets in real windows, checking both their state and the pixels they
// paint. The tab tests share a fixture whose closures count their runs and note the state of the
// button being switched to, which shows whether the closure ran before the switch. Tabs are
// changed by clicks or by calling phoneType directly, and emailMode and phoneMode then read
// buttons and bars together. The overlay test stands apart: it lays a loading view over a login
// widget, checks its geometry and animation, and samples colours from the window.
class LoginTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::fillBackground(window, Qt::white);
    tabs = new LoginTypeView(&window);
    tabs->setGeometry(0, 0, 300, 50);
    tabs->setEmail([this] {
      ++emails;
      modeBeforeSwitch = tabs->emailBtn()->buttonState();
    });
    tabs->setPhoneNum([this] {
      ++phones;
      modeBeforeSwitch = tabs->phoneBtn()->buttonState();
    });
    testing::showWindow(window, {300, 60});
  }
  // Requires both buttons and both bars to agree, so a half-finished switch satisfies neither this
  // nor phoneMode. isVisible needs the window on screen, so call it only after SetUp has shown it.
  bool emailMode() const {
    return tabs->emailBtn()->buttonState() == DKRBAnswerButton::Selected &&
           tabs->phoneBtn()->buttonState() == DKRBAnswerButton::Normal &&
           tabs->indicatorView()->isVisible() && !tabs->indicatorView_right()->isVisible();
  }
  bool phoneMode() const {
    return tabs->phoneBtn()->buttonState() == DKRBAnswerButton::Selected &&
           tabs->emailBtn()->buttonState() == DKRBAnswerButton::Normal &&
           tabs->indicatorView_right()->isVisible() && !tabs->indicatorView()->isVisible();
  }

  QWidget window;
  LoginTypeView* tabs = nullptr;
  int emails = 0;
  int phones = 0;
  // Stays at 99 until a closure stores the state it saw.
  std::uint64_t modeBeforeSwitch = 99;
};

TEST_F(LoginTabsTest, StartsInEmailModeWithTheTabsInPlace) {
  EXPECT_TRUE(emailMode());
  EXPECT_EQ(tabs->emailBtn()->objectName(), "emailBtn");
  EXPECT_EQ(tabs->emailBtn()->title(), localizedString("login_email"));
  EXPECT_EQ(tabs->phoneBtn()->title(), localizedString("login_phone_number"));
  EXPECT_EQ(tabs->emailBtn()->geometry(), QRect(0, 0, 150, 40));
  EXPECT_EQ(tabs->phoneBtn()->geometry(), QRect(150, 0, 150, 40));
  // The 40-pixel bar is centred under its 150-pixel tab: (150 - 40) / 2 = 55, and 150 + 55 = 205
  // for the right one.
  EXPECT_EQ(tabs->indicatorView()->geometry(), QRect(55, 42, 40, 2));
  EXPECT_EQ(tabs->indicatorView_right()->geometry(), QRect(205, 42, 40, 2));
  // The selected title and the bar in the accent colour, the other title grey.
  const QImage grab = tabs->grab().toImage();
  EXPECT_TRUE(testing::regionHasColour(grab, QRect(0, 0, 150, 40), rgb(0x2979FF), 10));
  EXPECT_FALSE(testing::regionHasColour(grab, QRect(150, 0, 150, 40), rgb(0x2979FF), 10));
  EXPECT_TRUE(testing::regionHasColour(grab, QRect(150, 0, 150, 40), rgb(0x95A5AD), 10));
  EXPECT_TRUE(sameColour(grab.pixelColor(75, 43), rgb(0x2979FF)));
}

TEST_F(LoginTabsTest, ClosuresRunOnlyOnARealChangeBeforeTheLooks) {
  // Email mode is already on, so this click must change nothing; the wait gives a wrong closure
  // call time to show.
  clickAt(*tabs->emailBtn(), {75, 20});
  QTest::qWait(200);
  EXPECT_EQ(emails, 0);
  EXPECT_TRUE(emailMode());

  clickAt(*tabs->phoneBtn(), {75, 20});
  EXPECT_TRUE(QTest::qWaitFor([&] { return phones == 1; }, 10000));
  // Read inside the closure: the phone button was not yet selected when it ran.
  EXPECT_NE(modeBeforeSwitch, DKRBAnswerButton::Selected);
  EXPECT_TRUE(phoneMode());
  // Polled, since the new title colour may be painted later than the state changes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return testing::regionHasColour(tabs->grab().toImage(), QRect(150, 0, 150, 40),
                                        rgb(0x2979FF), 10);
      },
      10000));

  // Asking for the mode that is already on must not run the closure again. The later call from
  // email mode does run it, and before returning, as the count is checked without waiting.
  tabs->phoneType();
  EXPECT_EQ(phones, 1);
  clickAt(*tabs->emailBtn(), {75, 20});
  EXPECT_TRUE(QTest::qWaitFor([&] { return emails == 1; }, 10000));
  EXPECT_TRUE(emailMode());
  tabs->phoneType();
  EXPECT_EQ(phones, 2);
  EXPECT_TRUE(phoneMode());
}

TEST(LoadingOverlay, CoversTheLoginViewWithTheBoxAndAnimation) {
  QWidget login;
  testing::fillBackground(login, Qt::white);
  auto* layout = new QVBoxLayout(&login);
  // Without zero margins the overlay would not reach the edges of the login view.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* overlay = new KRLoadingView();
  layout->addWidget(overlay);
  testing::showWindow(login, {400, 300});
  EXPECT_EQ(overlay->geometry(), login.rect());
  // An 80-pixel box centred in 400 by 300: (400 - 80) / 2 = 160 and (300 - 80) / 2 = 110. The
  // animation's position is relative to the box, so its offset is (80 - 40) / 2 = 20.
  EXPECT_EQ(overlay->bgView()->geometry(), QRect(160, 110, 80, 80));
  LottieView* animation = overlay->AnimationView();
  EXPECT_EQ(animation->parentWidget(), overlay->bgView());
  EXPECT_EQ(animation->geometry(), QRect(20, 20, 40, 40));
  EXPECT_TRUE(animation->isLoaded());
  EXPECT_TRUE(animation->isAnimationPlaying());
  EXPECT_TRUE(animation->loopAnimation());

  // Dimmed outside the box, white in the box, the accent animation inside.
  const QColor dimmed = NSColorHex::colorWithRGB(0x263238);
  // White blended with 35% of the dimming colour; for red that is 255 + (38 - 255) * 0.35, about
  // 179.
  const QColor expected(255 + (dimmed.red() - 255) * 0.35, 255 + (dimmed.green() - 255) * 0.35,
                        255 + (dimmed.blue() - 255) * 0.35);
  EXPECT_TRUE(sameColour(testing::pixelAt(login, {20, 20}), expected, 8));
  // This point is inside the box, which starts at x 160, but left of the animation, which starts
  // at x 180.
  EXPECT_TRUE(sameColour(testing::pixelAt(login, {165, 150}), Qt::white, 8));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // The animation's area in window coordinates: 160 + 20 and 110 + 20. It is polled because
        // not every frame need show enough of the accent colour.
        return testing::regionHasColour(login.grab().toImage(), QRect(180, 130, 40, 40),
                                        rgb(0x2979FF), 40);
      },
      10000));
}

}  // namespace
}  // namespace camclient::app
