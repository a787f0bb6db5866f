// The compiled-in resources: the images and animations the screens name, the
// English string table complete for every key the application's sources look
// up, and the animation view rendering and looping real frames.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "app/AppResources.h"
#include "app/LocalizedStrings.h"
#include "app/LottieView.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::app {
namespace {

TEST(Resources, EveryNamedImageIsCompiledIn) {
  // Each name is spelled exactly as it is looked up, including the space in "close window_" and
  // the letters of "meunItemIcon"; a tidied spelling would no longer name the same resource.
  const char* names[] = {"icon_refresh_",
                         "device_empty_",
                         "icon_tip_mid-white",
                         "default_image_",
                         "camera_detail",
                         "close window_",
                         "search",
                         "meunItemIcon",
                         "icon_add",
                         "icon_selected",
                         "icon_unselected",
                         "icon_delete_mid_",
                         "icon_delete_mid_small",
                         "icon_edit_white_",
                         "icon_sign-out_",
                         "icon_device_mid_",
                         "icon_device_color_",
                         "icon_quad-screen_mid_",
                         "icon_quad-screen_color_",
                         "icon_nine-screen_mid_",
                         "icon_nine-screen_color_",
                         "icon_file_mid_",
                         "icon_me_mid_",
                         "icon_play_dark_",
                         "icon_stop_dark_",
                         "icon_record_dark_",
                         "icon_record_color_",
                         "icon_screenshots_dark_",
                         "icon_speaker-on_dark_",
                         "icon_speaker-off_dark_",
                         "icon_full-screen_white_",
                         "icon_small-screen_white_",
                         "icon_direction_up_light_",
                         "icon_direction_up_color_",
                         "icon_direction_down_light_",
                         "icon_direction_down_color_",
                         "icon_direction_left_light_",
                         "icon_direction_left_color_",
                         "icon_direction_right_light_",
                         "icon_direction_right_color_"};
  for (const char* name : names) {
    const QPixmap image = appImage(name);
    EXPECT_FALSE(image.isNull()) << name;
    // A picture can load and still be fully transparent, so at least one visible pixel is required
    // besides a non-null image.
    EXPECT_TRUE(testing::hasVisiblePixel(image.toImage())) << name;
  }
  // An unknown name yields a null image and no placeholder, which is what gives the null check in
  // the loop its meaning.
  EXPECT_TRUE(appImage("no_such_image").isNull());
}

// Every localizedString("key") in the given text.
QSet<QString> keysUsedIn(const QString& text) {
  // Matches a call whose only argument is one string literal, with spaces or line breaks allowed
  // around it. A key passed in a variable is not found, and neither is hasLocalizedString("key"),
  // because the match is case-sensitive and that name has a capital L.
  static const QRegularExpression call(QStringLiteral(R"(localizedString\(\s*"([^"\\]+)\"\s*\))"));
  QSet<QString> keys;
  // Group 1 is the key without its quotes; the set merges keys that are used more than once.
  for (auto it = call.globalMatch(text); it.hasNext();) keys.insert(it.next().captured(1));
  return keys;
}

TEST(StringTable, TheSourceScanFindsEveryLookup) {
  // Covers a call without spaces, one with spaces inside the parentheses, and a different function
  // that must be ignored. It guards the next test, which would pass without checking anything if
  // the pattern matched nothing.
  const QSet<QString> keys = keysUsedIn(
      "a(localizedString(\"login_email\"));\nb = localizedString(  \"x_y\" ) + "
      "other(\"not_a_key\");");
  EXPECT_EQ(keys, (QSet<QString>{"login_email", "x_y"}));
}

// The application layers' sources, as they stand when the test runs: keys
// added by later screens are checked too.
TEST(StringTable, EveryKeyUsedInTheSourcesHasAText) {
  QSet<QString> used;
  // Only these folders and their subfolders are scanned; keys used in another source folder are
  // checked only once it is added here.
  for (const char* folder : {"app", "home", "multiscreen"}) {
    QDirIterator it(QStringLiteral(CAMCLIENT_SOURCE_DIR "/") + folder, {"*.cpp", "*.h"},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      // Stops the test at a file that cannot be opened, since its keys would otherwise go
      // unchecked without notice.
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
      used |= keysUsedIn(QString::fromUtf8(file.readAll()));
    }
  }
  for (const QString& key : used) {
    // This check is the one that catches a missing key. The lookup falls back to the key itself,
    // which is not empty, so the check after it only catches entries whose text is blank.
    EXPECT_TRUE(hasLocalizedString(key)) << "no text for " << key.toStdString();
    EXPECT_FALSE(localizedString(key.toUtf8().constData()).isEmpty()) << key.toStdString();
  }
}

TEST(StringTable, KeysOfTheScreensHaveEnglishTexts) {
  const char* keys[] = {"common_cancel",      "common_complete",      "common_confirm",
                        "common_continue",    "common_tips",          "home_no_device_info",
                        "home_devices",       "home_connecting",      "login_email",
                        "login_phone_number", "login_enter_username", "me_enter_password",
                        "play_preraring",     "play_error_offline",   "quadScreen_group",
                        "quadScreen_groups",  "signout_confirm_msg"};
  for (const char* key : keys) {
    EXPECT_TRUE(hasLocalizedString(key)) << key;
    // A missing key would come back unchanged, so a text that differs from its key proves a real
    // entry was found.
    EXPECT_NE(localizedString(key), QString::fromUtf8(key)) << key;
  }
  EXPECT_EQ(localizedString("common_continue"), "Continue");
  // A key the table lacks shows itself.
  EXPECT_FALSE(hasLocalizedString("no_such_key"));
  EXPECT_EQ(localizedString("no_such_key"), "no_such_key");
}

TEST(Animation, EachNamedAnimationRendersFrames) {
  // The names come both with and without the ".json" ending, and both forms must load.
  for (const char* name : {"Kest_loading_w", "kest_loading.json", "Playing.json"}) {
    SCOPED_TRACE(name);
    QWidget window;
    // The view is a child of the window, so it is deleted with the window at the end of each pass.
    auto* view = LottieView::animationNamed(name, &window);
    view->setGeometry(10, 10, 70, 70);
    ASSERT_TRUE(view->isLoaded()) << view->errorString().toStdString();
    EXPECT_TRUE(view->errorString().isEmpty());
    testing::showWindow(window, {100, 100});
    EXPECT_TRUE(testing::hasVisiblePixel(view->grab().toImage()));
  }
}

TEST(Animation, LoopsAtSpeedOneAndPlaysOnceWithoutLoop) {
  QWidget window;
  auto* view = new LottieView(&window);
  view->setGeometry(0, 0, 70, 70);
  ASSERT_TRUE(view->loadAnimationNamed("Kest_loading_w"));
  view->setContentMode(LottieView::AspectFill);
  view->setLoopAnimation(true);
  view->setAnimationSpeed(1.0);
  testing::showWindow(window, {100, 100});
  // Taken before play() as the reference picture; any later grab that differs from it shows that
  // the animation advances.
  const QImage first = view->grab().toImage();
  view->play();
  EXPECT_TRUE(view->isAnimationPlaying());
  // The picture moves on, and the frame wraps round to the start.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->grab().toImage() != first; }, 20000));
  std::size_t highest = 0;
  bool wrapped = false;
  const bool waited = QTest::qWaitFor(
      [&] {
        const std::size_t frame = view->currentFrame();
        // A frame more than 5 below the highest seen counts as a wrap: with highest 40 and frame
        // 2, 2 + 5 = 7 is less than 40. The 5 is added to the frame and not taken from highest,
        // because these values are unsigned and highest - 5 would become huge while highest is
        // still below 5.
        if (frame + 5 < highest) wrapped = true;
        // Updated after the comparison, so each poll is measured against the frames seen before
        // it.
        highest = std::max(highest, frame);
        return wrapped;
      },
      20000);
  EXPECT_TRUE(waited && wrapped);
  // Passing the end must not stop a looping animation; only stop() below does.
  EXPECT_TRUE(view->isAnimationPlaying());
  view->stop();
  EXPECT_FALSE(view->isAnimationPlaying());

  // Without looping it stops by itself on its last frame.
  view->setLoopAnimation(false);
  view->play();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isAnimationPlaying(); }, 20000));
  // The view stays on a later frame when it ends by itself; a rewind to the start would give 0.
  EXPECT_GT(view->currentFrame(), 0u);
}

TEST(Animation, AMissingResourceFailsClearly) {
  QWidget window;
  auto* view = new LottieView(&window);
  view->setGeometry(0, 0, 70, 70);
  EXPECT_FALSE(view->loadAnimationNamed("no_such_animation"));
  EXPECT_FALSE(view->isLoaded());
  // The error text must contain the requested name, so that a failure message tells which resource
  // is missing.
  EXPECT_TRUE(view->errorString().contains("no_such_animation"));
  // Playing with nothing loaded is harmless and does not put the view into the playing state.
  view->play();
  EXPECT_FALSE(view->isAnimationPlaying());
  testing::showWindow(window, {100, 100});
  // With no animation the view paints nothing, not even a background of its own, so whatever lies
  // behind it stays visible.
  EXPECT_FALSE(testing::hasVisiblePixel(view->grab().toImage()));
}

}  // namespace
}  // namespace camclient::app
