// The application delegate: launch state, the token refresh against the
// simulated cloud (only while signed in, the 1011 notice), the main window
// made once, the about window's host, the tray item's window choice, the
// quit rule, and the window classes' keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <mutex>

#include "app/AppDelegate.h"
#include "app/BaseWindow.h"
#include "app/CustomWindow.h"
#include "app/KRAboutBaseWindow.h"
#include "app/KRBaseVC.h"
#include "app/KRMainWindowController.h"
#include "app/NotificationNames.h"
#include "app/XTimer.h"
#include "cloud/Login.h"
#include "cloud/UACNetManager.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "testbed/p2p-common/ChildProgram.h"
#include "tests/app/support/ShellCloud.h"

namespace camclient::app {
namespace {

using testing::kPassword;
using testing::kUser;

// Records the notifications of one name.
class NotificationRecorder {
 public:
  // The observer holds this object's address, so a recorder has to stay where it was made; its
  // mutex member already rules out copying and moving.
  explicit NotificationRecorder(const char* name) {
    token_ = platform::NotificationCenter::defaultCenter().addObserver(
        name, [this](const platform::Notification& n) {
          // Guards objects_ in case a notification is posted from another thread while the test
          // reads the list.
          std::lock_guard lock(mutex_);
          // The pointer form of any_cast gives null for another type instead of throwing, so a
          // notification without a text is still counted, under a placeholder.
          const auto* text = std::any_cast<std::string>(&n.object);
          objects_.push_back(text ? *text : std::string("<no text>"));
        });
  }
  // The destructor's body runs before the members are destroyed, so the observer is gone before
  // the mutex and the list it uses.
  ~NotificationRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
  // Returns a copy, so the caller can go through it without holding the lock.
  std::vector<std::string> objects() {
    std::lock_guard lock(mutex_);
    return objects_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> objects_;
  platform::ObserverToken token_;
};

// Wraps a window of the class under test, with an empty widget as content, in a controller that
// the caller owns. The fixed size keeps the window from depending on what it contains.
std::unique_ptr<KRMainWindowController> makeWindow(std::unique_ptr<MovableWindow> window) {
  window->resize(300, 200);
  return std::make_unique<KRMainWindowController>(std::move(window), new QWidget());
}

// Signs in as the tests need it, in two steps: the request to the simulated cloud, waited for up
// to 30 seconds, and then the local record that Login::isLogin reads. A refused or unfinished
// request returns false before the local step, so the state stays signed out.
bool signIn() {
  bool done = false;
  std::optional<cloud::ErrorModel> error;
  cloud::UACNetManager::sharedInstance().login_password_complete(
      kUser, kPassword, [&](std::optional<cloud::ErrorModel> e) {
        error = std::move(e);
        done = true;
      });
  if (!QTest::qWaitFor([&] { return done; }, 30000) || error) return false;
  cloud::Login::doLogin_password(kUser, "");
  return cloud::Login::isLogin();
}

class AppDelegateTest : public ::testing::Test {
 protected:
  // A member, so the simulated cloud is up before a test's body starts and outlives the delegate
  // made in it.
  testing::ShellCloud cloud_;
};

TEST_F(AppDelegateTest, LaunchMakesAPausedTimerTheTrayItemAndItsMenu) {
  // 300 seconds is far longer than the test runs, so the timer does not fire during it.
  AppDelegate delegate(300.0);
  EXPECT_EQ(AppDelegate::shared(), &delegate);
  delegate.applicationDidFinishLaunching();
  ASSERT_NE(delegate.timer(), nullptr);
  // Launching makes the timer but leaves it paused: it is valid, yet not running until
  // beginRefreshToken.
  EXPECT_FALSE(delegate.timer()->yesOrNo());
  EXPECT_TRUE(delegate.timer()->isValid());
  EXPECT_DOUBLE_EQ(delegate.timer()->ti(), 300.0);
  EXPECT_TRUE(delegate.autoClose());
  ASSERT_NE(delegate.item(), nullptr);
  EXPECT_FALSE(delegate.item()->icon().isNull());
  ASSERT_NE(delegate.item()->contextMenu(), nullptr);
  // Compared as a list, so the order of the menu entries counts as well as their names; separators
  // are skipped.
  QStringList names;
  for (QAction* action : delegate.item()->contextMenu()->actions()) {
    if (!action->isSeparator()) names << action->objectName();
  }
  EXPECT_EQ(names, (QStringList{"showWindowAction", "aboutAction", "privacyAction", "termsAction",
                                "quitAction"}));
  delegate.applicationWillTerminate();
  EXPECT_EQ(delegate.item(), nullptr);
}

// No refresh before sign-in although the timer ticks; refreshes while
// signed in; none after the refresh stops again.
TEST_F(AppDelegateTest, RefreshesTokensOnlyWhileSignedIn) {
  // At 0.3 seconds, the 1500 ms wait below spans about five ticks, enough for a wrongly sent
  // refresh to show up.
  AppDelegate delegate(0.3);
  delegate.applicationDidFinishLaunching();
  QTest::qWait(1500);
  EXPECT_EQ(cloud_.requestCount("v1/refresh-token"), 0u);

  ASSERT_TRUE(signIn());
  delegate.beginRefreshToken();
  EXPECT_TRUE(
      testing::waitEventually([&] { return cloud_.requestCount("v1/refresh-token") >= 2; }));
  delegate.stopRefreshToken();
  QTest::qWait(800);  // a refresh in flight when it stopped may still land
  const auto settled = cloud_.requestCount("v1/refresh-token");
  // About five more intervals: a timer still refreshing would have raised the count by now.
  QTest::qWait(1500);
  EXPECT_EQ(cloud_.requestCount("v1/refresh-token"), settled);
}

TEST_F(AppDelegateTest, ARefreshRefusedAsSignedInElsewherePostsTheCloudsMessage) {
  struct Case {
    int code;
    bool posted;
  };
  // The two refusals differ only in their code, which shows that the notice hangs on 1011 and not
  // on the refusal as such.
  for (const Case c : {Case{1011, true}, Case{1001, false}}) {
    SCOPED_TRACE(c.code);
    // Both codes run within one fixture, so the shell's state and the first code's fault have to
    // be cleared before the second.
    testing::resetShellState();
    cloud_.sim().clearFaults();
    ASSERT_TRUE(signIn());
    cloud_.sim().addFault({{"path", "v1/refresh-token"},
                           {"onCall", 1},
                           {"times", 0},
                           {"code", c.code},
                           {"message", "Signed in on <b>another</b> device"}});
    // Made before the delegate so that no early notice is missed, and destroyed after it, as
    // locals go in reverse order.
    NotificationRecorder recorder(kAccountLoginOtherDeviceNotificationName);
    AppDelegate delegate(0.3);
    delegate.applicationDidFinishLaunching();
    delegate.beginRefreshToken();
    ASSERT_TRUE(
        testing::waitEventually([&] { return cloud_.requestCount("v1/refresh-token") >= 2; }));
    // The request is counted at the simulator before its answer has been handled here. This pause
    // gives a notice time to arrive, which matters most for 1001, where none may come.
    QTest::qWait(300);
    const auto objects = recorder.objects();
    if (c.posted) {
      // Refreshes go on after a refusal and may post again, so only the first notice is compared,
      // not their number. The markup in the text has to arrive untouched.
      ASSERT_FALSE(objects.empty());
      EXPECT_EQ(objects.front(), "Signed in on <b>another</b> device");
    } else {
      EXPECT_TRUE(objects.empty());
    }
    delegate.stopRefreshToken();
  }
}

TEST_F(AppDelegateTest, MainWindowIsMadeOnceAndTheTrayBringsTheCurrentWindowForward) {
  AppDelegate delegate(300.0);
  int made = 0;
  delegate.setMainWindowFactory([&] {
    ++made;
    return makeWindow(std::make_unique<BaseWindow>());
  });
  delegate.applicationDidFinishLaunching();
  auto login = makeWindow(std::make_unique<CustomWindow>());

  // Before the first sign-in there is no login controller stored: nothing to do.
  delegate.itemAction();
  EXPECT_EQ(made, 0);

  delegate.setLoginWindow(login.get());
  // The first call runs the factory and later calls return the same controller; made, checked
  // again at the end, would reveal a second window.
  KRMainWindowController* main = delegate.mainWindow();
  EXPECT_EQ(delegate.mainWindow(), main);
  EXPECT_EQ(made, 1);

  // autoClose is still true, as launching left it, so the tray picks the login window. The main
  // window already exists here but stays hidden.
  delegate.itemAction();
  EXPECT_TRUE(QTest::qWaitFor([&] { return login->window()->isVisible(); }, 10000));
  EXPECT_FALSE(main->window()->isVisible());

  // With autoClose off, the tray's choice turns to the main window although the login window is
  // still set.
  delegate.setAutoClose(false);
  login->window()->hide();
  delegate.itemAction();
  EXPECT_TRUE(QTest::qWaitFor([&] { return main->window()->isVisible(); }, 10000));
  // Hides the window and asks again: the tray has to bring back the existing window, not make
  // another.
  main->window()->hide();
  delegate.itemAction();
  EXPECT_TRUE(QTest::qWaitFor([&] { return main->window()->isVisible(); }, 10000));
  EXPECT_FALSE(login->window()->isVisible());
  EXPECT_EQ(made, 1);
}

TEST_F(AppDelegateTest, AboutWindowSitsOverTheLoginWindowSignedOutAndOverTheMainWindowSignedIn) {
  AppDelegate delegate(300.0);
  delegate.setMainWindowFactory([] { return makeWindow(std::make_unique<BaseWindow>()); });
  delegate.applicationDidFinishLaunching();
  // windowHandle() is null until the native window exists, so call this only after the about
  // window has been shown. The transient parent is the window the about window is kept above.
  auto transientParent = [&] {
    return delegate.appAboutWindow()->window()->windowHandle()->transientParent();
  };

  // Before the first sign-in: on its own.
  delegate.showAppAboutInCurrentWindow();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return delegate.appAboutWindow()->window()->isVisible(); }, 10000));
  EXPECT_EQ(transientParent(), nullptr);
  EXPECT_EQ(delegate.appAboutWindow(), delegate.appAboutWindow());

  auto login = makeWindow(std::make_unique<CustomWindow>());
  // Shown first so that it has a native window; without one, the comparison below would have
  // nothing to match.
  login->showWindow();
  delegate.setLoginWindow(login.get());
  delegate.showAppAboutInCurrentWindow();
  EXPECT_EQ(transientParent(), login->window()->windowHandle());

  // The login window stays set and visible, so it is the sign-in alone that moves the about window
  // over to the main window.
  ASSERT_TRUE(signIn());
  delegate.mainWindow()->showWindow();
  delegate.showAppAboutInCurrentWindow();
  EXPECT_EQ(transientParent(), delegate.mainWindow()->window()->windowHandle());
  EXPECT_TRUE(delegate.appAboutWindow()->window()->isVisible());
}

// The last window closing ends the application while the login window is
// the application's, or whenever no tray can bring a window back: under the
// bare display there is no tray; with a tray program on it there is.
TEST_F(AppDelegateTest, QuitsOnTheLastWindowUnlessATrayCanBringItBack) {
  AppDelegate delegate(300.0);
  delegate.applicationDidFinishLaunching();
  // The first half depends on a display without a tray; stopping here keeps a wrong setup from
  // looking like a wrong quit rule.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test display has a tray already";
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  delegate.setAutoClose(false);
  // With autoClose off the answer is still to quit, since no tray could bring the window back.
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());

  testbed::ChildProgram trayer("trayer", {"--edge", "top", "--align", "right"});
  ASSERT_TRUE(trayer.started()) << trayer.startError();
  ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000))
      << trayer.transcript();
  // Of the four combinations of tray and autoClose, this is the one that keeps the application
  // running: a tray is there and autoClose is off.
  EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  delegate.setAutoClose(true);
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, TerminateWritesTheSettingsBeforeTheLoopEnds) {
  AppDelegate delegate(300.0);
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString("login_email", "written-before-exit@example.com");
  std::vector<int> exits;
  std::string onDiskAtExit;
  // Stands in for the real exit, so the test survives terminate(). The file is read inside the
  // handler because that is the moment that counts: read after terminate() returned, it could not
  // show that the write came first.
  delegate.setExitHandler([&](int status) {
    std::ifstream in(defaults.file());
    onDiskAtExit.assign(std::istreambuf_iterator<char>(in), {});
    exits.push_back(status);
  });
  delegate.terminate(0);
  // Also proves that the handler ran exactly once.
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_NE(onDiskAtExit.find("written-before-exit@example.com"), std::string::npos);
}

TEST(AppWindowsTest, EscapeInTheMainWindowPostsItsNoticeOtherKeysAndTheAboutWindowDoNothing) {
  NotificationRecorder recorder(kEscKeyDownNotificationName);
  BaseWindow main;
  main.resize(300, 200);
  main.show();
  // Waits until the window is on screen, so that the key clicks do not go to a window still being
  // set up.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QTest::keyClick(&main, Qt::Key_A);
  QTest::keyClick(&main, Qt::Key_Return);
  EXPECT_TRUE(recorder.objects().empty());
  QTest::keyClick(&main, Qt::Key_Escape);
  EXPECT_EQ(recorder.objects().size(), 1u);

  KRAboutBaseWindow about;
  about.resize(300, 300);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  QTest::keyClick(&about, Qt::Key_Escape);
  // Still the one notice from the main window: Escape in the about window added none.
  EXPECT_EQ(recorder.objects().size(), 1u);
  // Zoom and minimise buttons are hidden on the about and login windows.
  EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
  CustomWindow login;
  EXPECT_FALSE(login.windowFlags() & Qt::WindowMinimizeButtonHint);
  // The login window loses its minimise button but keeps the close button, so the user can still
  // leave.
  EXPECT_TRUE(login.windowFlags() & Qt::WindowCloseButtonHint);
}

}  // namespace
}  // namespace camclient::app
