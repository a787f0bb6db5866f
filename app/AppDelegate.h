// The application's hub: it holds the login window's controller (handed over
// at sign-in), the main window (made on first use, kept for the process), the
// about and web-page windows (made on first use), the 300-second token
// refresh, and the status-bar item (a tray icon with its menu).
//
// `autoClose` says which window is the application's: the login window while
// it is set (from launch until sign-in and again from sign-out), the main
// window otherwise. When the last window closes, the application ends while
// `autoClose` is set, and also whenever the desktop has no tray to bring a
// window back from, so that closing windows never strands the user. Ending
// writes the settings out first, then leaves the event loop with status 0.
//
// One instance, made by the entry point; the other windows reach it through
// shared(). Main thread only.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace camclient::app {

class KRMainWindowController;
class XTimer;

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  using MainWindowFactory = std::function<std::unique_ptr<KRMainWindowController>()>;

  // `refreshSeconds`: the token-refresh interval (300 s; tests shorten it).
  explicit AppDelegate(double refreshSeconds = 300.0, QObject* parent = nullptr);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The instance alive now, or null.
  static AppDelegate* shared();

  // Launch: the refresh timer (paused), autoClose set, the tray item.
  void applicationDidFinishLaunching();
  // Removes the tray item.
  void applicationWillTerminate();
  bool applicationShouldTerminateAfterLastWindowClosed() const;
  // Writes the settings out, then ends the event loop with `status`.
  void terminate(int status = 0);
  // What ends the loop (QCoreApplication::exit unless replaced; tests watch
  // the call without ending their own loop).
  void setExitHandler(std::function<void(int status)> handler) { exit_ = std::move(handler); }

  // Brings the current window to the front (tray click).
  void itemAction();

  // Who makes the main window: set by the entry point (the main window lives
  // in a layer above this one); without one, a plain placeholder window.
  void setMainWindowFactory(MainWindowFactory factory);
  KRMainWindowController* mainWindow();
  bool hasMainWindow() const { return mainWindow_ != nullptr; }

  void setLoginWindow(KRMainWindowController* controller);
  KRMainWindowController* loginWindow() const { return loginWindow_; }

  bool autoClose() const { return autoClose_; }
  void setAutoClose(bool on) { autoClose_ = on; }

  void beginRefreshToken();
  void stopRefreshToken();
  // One token refresh (the timer's tick while running).
  void TimerSelector();
  XTimer* timer() const { return timer_; }
  QSystemTrayIcon* item() const { return item_.get(); }

  void ShowAboutView();
  void showAppAboutInCurrentWindow();
  void showPrivacyWindow();
  void showTermoOfUseWindow();
  KRMainWindowController* appAboutWindow();
  KRMainWindowController* privacyWindow();
  KRMainWindowController* termofUseWindow();

 private:
  void makeStatusItem();
  void bringCurrentWindowForward();
  void onLastWindowClosed();

  bool autoClose_ = true;
  double refreshSeconds_;
  XTimer* timer_ = nullptr;
  std::unique_ptr<QMenu> itemMenu_;
  std::unique_ptr<QSystemTrayIcon> item_;
  MainWindowFactory mainWindowFactory_;
  std::function<void(int)> exit_ = [](int status) { QCoreApplication::exit(status); };
  std::unique_ptr<KRMainWindowController> mainWindow_;
  QPointer<KRMainWindowController> loginWindow_;
  std::unique_ptr<KRMainWindowController> appAboutWindow_;
  std::unique_ptr<KRMainWindowController> privacyWindow_;
  std::unique_ptr<KRMainWindowController> termofUseWindow_;
};

}  // namespace camclient::app
