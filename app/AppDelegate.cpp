/*
 * Runs the desktop shell of the application: the tray icon and its menu, the windows opened from
 * it, the token refresh timer and the way out of the program. applicationDidFinishLaunching has to
 * run first, since it creates the timer and the tray icon; until then beginRefreshToken and
 * stopRefreshToken do nothing. The main, about, privacy and terms windows are built on first use
 * and then kept. autoClose_ decides both which window the tray brings forward, login or main, and
 * whether closing the last window quits. Quitting from the menu or by closing the last window goes
 * through terminate, which saves the settings before calling exit_.
 */
#include "app/AppDelegate.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include "app/AppResources.h"
#include "app/CommonWebVC.h"
#include "app/KRAboutAppVC.h"
#include "app/KRAboutBaseWindow.h"
#include "app/KRMainWindowController.h"
#include "app/LocalizedStrings.h"
#include "app/NotificationNames.h"
#include "app/PlaceholderMainWindow.h"
#include "app/XTimer.h"
#include "cloud/Login.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"

namespace camclient::app {
namespace {

// The instance constructed last, or null. It is a plain pointer that owns nothing.
AppDelegate* gShared = nullptr;

constexpr int kSecondaryWindowSize = 400;

// Builds a 400 by 400 window around a web page and starts loading the address at once, before the
// window is shown. The page kind selects only the object name here and is passed on to the view
// controller.
std::unique_ptr<KRMainWindowController> makeWebWindow(CommonWebVC::Page page, const QString& title,
                                                      const std::string& address) {
  auto* vc = new CommonWebVC(page, title, QString::fromStdString(address));
  vc->loadUrl(QString::fromStdString(address));
  auto window = std::make_unique<MovableWindow>();
  window->setObjectName(page == CommonWebVC::Page::Privacy ? QStringLiteral("privacyWindow")
                                                           : QStringLiteral("termofUseWindow"));
  window->resize(kSecondaryWindowSize, kSecondaryWindowSize);
  auto controller = std::make_unique<KRMainWindowController>(std::move(window), vc);
  // `window` was moved into the controller and is empty by now, so the title is set through the
  // controller.
  controller->window()->setWindowTitle(title);
  return controller;
}

}  // namespace

AppDelegate::AppDelegate(double refreshSeconds, QObject* parent)
    : QObject(parent), refreshSeconds_(refreshSeconds) {
  gShared = this;
  // Qt's own quitting is switched off so that onLastWindowClosed decides. Left on, closing the
  // last window would end the loop without passing through terminate, and the settings would not
  // be saved there.
  QApplication::setQuitOnLastWindowClosed(false);
  connect(qApp, &QGuiApplication::lastWindowClosed, this, &AppDelegate::onLastWindowClosed);
}

AppDelegate::~AppDelegate() {
  applicationWillTerminate();
  // Cleared only while it still points here, so destroying an older delegate does not unregister a
  // newer one.
  if (gShared == this) gShared = nullptr;
}

AppDelegate* AppDelegate::shared() { return gShared; }

// Creates the repeating refresh timer and stops it straight away, so no refresh runs until
// beginRefreshToken restarts it. autoClose_ starts as true: the login window is the current one,
// and closing the last window quits.
void AppDelegate::applicationDidFinishLaunching() {
  timer_ = XTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      refreshSeconds_, this, [this](const std::any&) { TimerSelector(); }, {}, true);
  timer_->stop();
  autoClose_ = true;
  makeStatusItem();
}

void AppDelegate::makeStatusItem() {
  item_ = std::make_unique<QSystemTrayIcon>();
  item_->setObjectName(QStringLiteral("item"));
  QIcon icon(appImage(QStringLiteral("meunItemIcon")));
  icon.setIsMask(true);  // a template image: the tray may tint it
  item_->setIcon(icon);
  item_->setToolTip(QStringLiteral("Kestrova Cloud"));
  itemMenu_ = std::make_unique<QMenu>();
  itemMenu_->setObjectName(QStringLiteral("itemMenu"));
  // The slot is a template parameter because the entries pass both member functions and a lambda.
  // `this` is the receiver or context of each connection, so Qt drops the connections when the
  // delegate is destroyed.
  auto add = [this](const char* name, const QString& title, auto slot) {
    QAction* action = itemMenu_->addAction(title);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
  };
  add("showWindowAction", localizedString("menu_show_window"), &AppDelegate::itemAction);
  itemMenu_->addSeparator();
  add("aboutAction", localizedString("menu_about"), &AppDelegate::ShowAboutView);
  add("privacyAction", localizedString("me_about_privacy_policy"), &AppDelegate::showPrivacyWindow);
  add("termsAction", localizedString("login_agreement_tap_string"),
      &AppDelegate::showTermoOfUseWindow);
  itemMenu_->addSeparator();
  add("quitAction", localizedString("menu_quit"), [this] { terminate(0); });
  // The tray icon does not take ownership of its context menu. itemMenu_ keeps it alive and must
  // not be released while item_ still uses it.
  item_->setContextMenu(itemMenu_.get());
  connect(item_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Other reasons are ignored, among them Context, the request for the menu, which must
            // not bring a window forward as well.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
              itemAction();
          });
  item_->show();
}

// Removes the tray icon. It can run more than once, for instance at shutdown and again from the
// destructor, because item_ is empty after the first call.
void AppDelegate::applicationWillTerminate() {
  if (item_) item_->hide();
  item_.reset();
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
  // With autoClose_ false the program lives on in the tray. If the desktop has no tray, there
  // would be no icon left to reopen a window from, so closing the last one quits then too.
  return autoClose_ || !QSystemTrayIcon::isSystemTrayAvailable();
}

void AppDelegate::onLastWindowClosed() {
  if (applicationShouldTerminateAfterLastWindowClosed()) terminate(0);
}

// A failed write is logged and does not hold up the exit; exit_ comes last so that both stores
// have been written by then.
void AppDelegate::terminate(int status) {
  // The settings are written before the loop ends; the secret store writes
  // each item at once, so nothing of it is pending.
  const auto result = platform::UserDefaults::standard().synchronize();
  if (!result)
    platform::log::write(platform::log::Level::Error, "app",
                         "settings not written: " + result.error);
  // The login settings may live in the standard store or in one of their own. Comparing addresses
  // avoids writing, and reporting, the same store twice.
  if (&cloud::Login::defaults() != &platform::UserDefaults::standard()) {
    const auto session = cloud::Login::defaults().synchronize();
    if (!session)
      platform::log::write(platform::log::Level::Error, "app",
                           "settings not written: " + session.error);
  }
  exit_(status);
}

void AppDelegate::itemAction() {
  platform::log::write(platform::log::Level::Debug, "app", "itemAction");
  bringCurrentWindowForward();
}

void AppDelegate::bringCurrentWindowForward() {
  // mainWindow() builds the window if it does not exist yet, so with autoClose_ false this can be
  // the call that creates it.
  KRMainWindowController* controller = autoClose_ ? loginWindow_.data() : mainWindow();
  if (!controller) return;  // before the first sign-in the login window is on screen already
  controller->showWindow();
}

// Has to be called before the first mainWindow(). Once a window exists, the factory is not
// consulted for it, and without a factory that window is the placeholder.
void AppDelegate::setMainWindowFactory(MainWindowFactory factory) {
  mainWindowFactory_ = std::move(factory);
}

// The delegate keeps ownership and callers get a plain pointer. If the factory returns null,
// nothing is stored and the next call tries again.
KRMainWindowController* AppDelegate::mainWindow() {
  if (!mainWindow_)
    mainWindow_ = mainWindowFactory_ ? mainWindowFactory_() : makePlaceholderMainWindow();
  return mainWindow_.get();
}

// Stores the controller for later use by the tray and the about window; mainWindow_, by contrast,
// is held through an owning pointer.
void AppDelegate::setLoginWindow(KRMainWindowController* controller) { loginWindow_ = controller; }

void AppDelegate::beginRefreshToken() {
  // The timer exists only after launching has finished; an earlier call has no effect and is not
  // remembered.
  if (timer_) timer_->reStart();
}

void AppDelegate::stopRefreshToken() {
  if (timer_) timer_->stop();
}

// Runs on each tick of the timer. The refresh reports back an optional text: none or an empty one
// needs no action, any other is posted as the content of the notification. The callback captures
// nothing, so a late answer does not depend on this delegate.
void AppDelegate::TimerSelector() {
  cloud::PlayViewDataManager::sharedInstance().refreshTokenWithComplete(
      [](std::optional<std::string> text) {
        if (!text || text->empty()) return;
        platform::NotificationCenter::defaultCenter().post(kAccountLoginOtherDeviceNotificationName,
                                                           *text);
      });
}

void AppDelegate::ShowAboutView() { showAppAboutInCurrentWindow(); }

void AppDelegate::showAppAboutInCurrentWindow() {
  // The host follows the sign-in state, not autoClose_ as in bringCurrentWindowForward. When
  // signed in, this may build the main window; when signed out, the host can be null.
  KRMainWindowController* host = cloud::Login::isLogin() ? mainWindow() : loginWindow_.data();
  KRMainWindowController* about = appAboutWindow();
  MovableWindow* window = about->window();
  // The about window stays above the host's window (a transient child of
  // it, leaving the previous host); the windows keep their own owners.
  QWidget* parentWindow = host ? host->window() : nullptr;
  // winId() forces Qt to create the native window. Before that windowHandle() can be null, and
  // setTransientParent would be called on a null pointer; the parent needs the same for its handle
  // to be passed on.
  window->winId();
  if (parentWindow) parentWindow->winId();
  // Passing null when there is no host also clears the link to an earlier one.
  window->windowHandle()->setTransientParent(parentWindow ? parentWindow->windowHandle() : nullptr);
  about->center(parentWindow);
  about->showWindow();
}

// Built once and reused, so showAppAboutInCurrentWindow has to set the transient parent anew on
// each showing.
KRMainWindowController* AppDelegate::appAboutWindow() {
  if (!appAboutWindow_) {
    auto window = std::make_unique<KRAboutBaseWindow>();
    window->setObjectName(QStringLiteral("appAboutWindow"));
    window->resize(kSecondaryWindowSize, kSecondaryWindowSize);
    appAboutWindow_ =
        std::make_unique<KRMainWindowController>(std::move(window), new KRAboutAppVC());
  }
  return appAboutWindow_.get();
}

// The address and title are read only when the window is first built. Later calls return the same
// window without loading the page again.
KRMainWindowController* AppDelegate::privacyWindow() {
  if (!privacyWindow_) {
    privacyWindow_ =
        makeWebWindow(CommonWebVC::Page::Privacy, localizedString("me_about_privacy_policy"),
                      cloud::PlayViewDataManager::sharedInstance().getprivacyUrl());
  }
  return privacyWindow_.get();
}

// Works like privacyWindow: address and title are fixed at the first call.
KRMainWindowController* AppDelegate::termofUseWindow() {
  if (!termofUseWindow_) {
    termofUseWindow_ =
        makeWebWindow(CommonWebVC::Page::TermsOfUse, localizedString("login_agreement_tap_string"),
                      cloud::PlayViewDataManager::sharedInstance().getAgreementUrl());
  }
  return termofUseWindow_.get();
}

void AppDelegate::showPrivacyWindow() {
  // The first call builds the window if needed, and the second returns the same one. It is centred
  // before being shown, so a window the user had moved returns to the centre.
  privacyWindow()->center();
  privacyWindow()->showWindow();
}

void AppDelegate::showTermoOfUseWindow() {
  termofUseWindow()->center();
  termofUseWindow()->showWindow();
}

}  // namespace camclient::app
