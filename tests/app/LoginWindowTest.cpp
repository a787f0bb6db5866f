// The login window against the simulated cloud through the real HTTP client
// and the real secret store: e-mail and phone sign-in reaching the main
// window, the checks before anything is sent, refusals and transport errors
// (and which of them clear remembered passwords), the sign-in deadline, the
// remembered password across a sign-out and a restart of the window, the
// country picker, and closing the window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "app/AppDelegate.h"
#include "app/BaseTableView.h"
#include "app/ContrySelectionView.h"
#include "app/DKRBAnswerButton.h"
#include "app/KRButton.h"
#include "app/KRLoadingView.h"
#include "app/KRMainWindowController.h"
#include "app/LocalizedStrings.h"
#include "app/LoginTypeView.h"
#include "app/LoginWindow.h"
#include "app/PWDManager.h"
#include "app/RQHudAlert.h"
#include "app/ViewController.h"
#include "app/XTimer.h"
#include "cloud/Login.h"
#include "platform/user_defaults.h"
#include "tests/app/support/ShellCloud.h"

namespace camclient::app {
namespace {

using testing::kPassword;
using testing::kUser;

// The phone account of the simulated cloud: dialling code 1, number 5550100.
const std::string kPhoneNumber = "5550100";
const std::string kPhoneCloudAccount = "00015550100";
const std::string kPhonePassword = "phone secret";

fixtures::CloudSim::Options simOptions() {
  fixtures::CloudSim::Options options;
  options.users = {
      {kUser, kPassword}, {kPhoneCloudAccount, kPhonePassword}, {"00445550199", "uk secret"}};
  return options;
}

std::string setting(const char* key) {
  return platform::UserDefaults::standard().string(key).value_or("");
}

class LoginWindowTest : public ::testing::Test {
 protected:
  LoginWindowTest() : cloud_(simOptions()) {}

  void SetUp() override {
    // Ending the application is watched, not done: the test's own loop stays.
    delegate_.setExitHandler([](int) {});
    delegate_.applicationDidFinishLaunching();
    openWindow();
  }
  void TearDown() override {
    // A start-up answer still on its way would point the next test's
    // client at this test's simulator: let it land first.
    testing::waitEventually([&] {
      const auto startUps = cloud_.sim().requests("v1/app-startup");
      return std::all_of(startUps.begin(), startUps.end(),
                         [](const auto& e) { return e.contains("httpStatus"); });
    });
    QTest::qWait(300);
    RQHudAlert::dismisWindow();
    if (delegate_.hasMainWindow()) delegate_.mainWindow()->window()->hide();
  }

  void openWindow() {
    login_ = makeLoginWindow();
    login_->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login_->window()));
    vc_ = login_->window()->findChild<ViewController*>(QStringLiteral("ViewController"));
    ASSERT_NE(vc_, nullptr);
  }
  // The window closed without ending anything (a restart of the window).
  void reopenWindow() {
    QObject::disconnect(login_->window(), nullptr, vc_, nullptr);
    login_.reset();
    openWindow();
  }

  template <typename T>
  T* find(const char* name) {
    T* widget = login_->window()->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* account() { return find<QLineEdit>("AccountTextField"); }
  QLineEdit* password() { return find<QLineEdit>("PasswordTextField"); }
  DKRBAnswerButton* loginBtn() { return find<DKRBAnswerButton>("loginBtn"); }
  KRButton* rememberBtn() { return find<KRButton>("rememberBtn"); }

  void type(const QString& accountText, const QString& passwordText) {
    account()->clear();
    QTest::keyClicks(account(), accountText);
    password()->clear();
    QTest::keyClicks(password(), passwordText);
  }
  QString alertText() {
    auto* field = RQHudAlert::shared().messageField();
    return field ? field->text() : QString();
  }
  bool mainWindowShown() {
    return delegate_.hasMainWindow() && delegate_.mainWindow()->window()->isVisible();
  }
  void switchToPhone() {
    QTest::mouseClick(find<LoginTypeView>("loginTYpe")->phoneBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc_->isPhoneMode(); }, 10000));
  }
  // Signs out as the main window does and shows the login window again.
  void signOutAndReturn() {
    delegate_.mainWindow()->window()->hide();
    cloud::Login::doLogout();
    delegate_.setAutoClose(true);
    login_->showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login_->window()->isVisible(); }, 10000));
  }
  void rememberOn() {
    if (!rememberBtn()->selected()) QTest::mouseClick(rememberBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rememberBtn()->selected(); }, 10000));
  }

  testing::ShellCloud cloud_;
  AppDelegate delegate_{300.0};
  std::unique_ptr<KRMainWindowController> login_;
  ViewController* vc_ = nullptr;
};

TEST_F(LoginWindowTest, EmailSignInReachesTheMainWindow) {
  EXPECT_FALSE(vc_->isPhoneMode());
  type(QString::fromStdString(kUser), QString::fromStdString(kPassword));
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindowShown(); }, 30000))
      << alertText().toStdString();
  EXPECT_EQ(delegate_.mainWindow()->window()->windowTitle(), QStringLiteral("Home"));
  EXPECT_FALSE(login_->window()->isVisible());
  EXPECT_TRUE(cloud::Login::isLogin());
  EXPECT_EQ(cloud::Login::curUsername(), kUser);
  EXPECT_FALSE(delegate_.autoClose());
  EXPECT_EQ(delegate_.loginWindow(), login_.get());
  EXPECT_TRUE(delegate_.timer()->yesOrNo());
  EXPECT_EQ(setting("phoneNumTypeKey"), "no");
  EXPECT_EQ(setting("login_email"), kUser);
  EXPECT_EQ(cloud_.requestCount("v1/signin"), 1u);
  EXPECT_TRUE(testing::waitEventually([&] { return cloud_.requestCount("v1/app-startup") == 1; }));
  // The controls stay disabled until the window shows again.
  EXPECT_FALSE(loginBtn()->isEnabled());
  // Remembering is off: nothing stored.
  EXPECT_EQ(PWDManager::Manager().getPasswordWithAccount(kUser), std::nullopt);
}

// Return in the password field signs in; the cloud gets the dialling code
// padded to four digits before the number, the window remembers the number.
TEST_F(LoginWindowTest, PhoneSignInSendsThePaddedDiallingCodeAndRemembersTheNumber) {
  switchToPhone();
  EXPECT_TRUE(find<DKRBAnswerButton>("RegionNum")->isVisible());
  EXPECT_TRUE(find<DKRBAnswerButton>("switchButton")->isVisible());
  EXPECT_EQ(find<DKRBAnswerButton>("RegionNum")->title(), QStringLiteral("+1"));
  EXPECT_EQ(account()->placeholderText(), localizedString("login_phone_number"));
  type(QString::fromStdString(kPhoneNumber), QString::fromStdString(kPhonePassword));
  QTest::keyClick(password(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindowShown(); }, 30000))
      << alertText().toStdString();
  const auto challenges = cloud_.sim().requests("v1/challenge");
  ASSERT_EQ(challenges.size(), 1u);
  EXPECT_EQ(challenges[0]["body"]["data"]["username"], kPhoneCloudAccount);
  EXPECT_EQ(cloud::Login::curUsername(), kPhoneNumber);
  EXPECT_EQ(setting("login_phoneNum"), kPhoneNumber);
  EXPECT_EQ(setting("phoneNumTypeKey"), "yes");

  // The next window starts in phone mode with that number.
  signOutAndReturn();
  reopenWindow();
  EXPECT_TRUE(vc_->isPhoneMode());
  EXPECT_EQ(account()->text().toStdString(), kPhoneNumber);
}

TEST_F(LoginWindowTest, ChecksBeforeSendingAndKeepsTheTypedAccount) {
  struct Case {
    bool phone;
    const char* account;
    const char* password;
    const char* messageKey;
  };
  const Case cases[] = {
      {false, "", "pw", "login_enter_username"},
      {false, "ann@example.com", "", "me_enter_password"},
      {true, "", "pw", "login_enter_username"},
      {true, "555 0100", "pw", "login_enter_username"},
      {true, "555abc", "pw", "login_enter_username"},
      {true, "5550100", "", "me_enter_password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.account) + "/" + c.password);
    if (c.phone && !vc_->isPhoneMode()) switchToPhone();
    const char* key = c.phone ? "login_phoneNum" : "login_email";
    platform::UserDefaults::standard().setString(key, "<before>");
    RQHudAlert::dismisWindow();
    if (auto* field = RQHudAlert::shared().messageField()) field->clear();
    type(QString::fromUtf8(c.account), QString::fromUtf8(c.password));
    QTest::mouseClick(loginBtn(), Qt::LeftButton);
    // The button acts in a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return setting(key) == c.account; }, 10000)) << setting(key);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return alertText() == localizedString(c.messageKey); }, 10000))
        << alertText().toStdString();
    EXPECT_TRUE(loginBtn()->isEnabled());
  }
  QTest::qWait(200);
  EXPECT_EQ(cloud_.requestCount("v1/challenge"), 0u);
}

TEST_F(LoginWindowTest, IsPureIntAcceptsOneIntegerWithSpaceAroundAndASign) {
  const struct {
    const char* text;
    bool pure;
  } cases[] = {{"5550100", true},
               {" 5550100 ", true},
               {"+5550100", true},
               {"-12", true},
               {"99999999999999999999999", true},
               {"", false},
               {"555 0100", false},
               {"12a", false},
               {"+-1", false},
               {"1.5", false},
               {" ", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ViewController::isPureInt(QString::fromUtf8(c.text)), c.pure) << c.text;
}

// A refused password shows the service's text as plain text and clears the
// remembered passwords; a transport failure shows its text and keeps them.
TEST_F(LoginWindowTest, OnlyARefusalClearsRememberedPasswords) {
  rememberOn();
  ASSERT_TRUE(
      PWDManager::Manager().savePasswordWithAccount_password("kept@example.com", "kept pw"));
  ASSERT_TRUE(PWDManager::Manager().savePasswordWithPhoneNum_password("5550111", "kept phone pw"));

  cloud_.sim().addFault(
      {{"path", "v1/challenge"}, {"onCall", 1}, {"times", 1}, {"httpStatus", 503}});
  type(QString::fromStdString(kUser), QString::fromStdString(kPassword));
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !alertText().isEmpty() && loginBtn()->isEnabled(); }, 30000));
  EXPECT_FALSE(mainWindowShown());
  EXPECT_EQ(vc_->loadingView, nullptr);
  EXPECT_EQ(PWDManager::Manager().getPasswordWithAccount("kept@example.com"), "kept pw");

  cloud_.sim().addFault({{"path", "v1/signin"},
                         {"onCall", 1},
                         {"times", 1},
                         {"code", 1003},
                         {"message", "<b>Wrong</b> password"}});
  RQHudAlert::dismisWindow();
  type(QString::fromStdString(kUser), QStringLiteral("not the password"));
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return alertText() == QStringLiteral("<b>Wrong</b> password"); }, 30000))
      << alertText().toStdString();
  EXPECT_EQ(RQHudAlert::shared().messageField()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return loginBtn()->isEnabled() && login_->window()->focusWidget() == account(); },
      10000));
  EXPECT_EQ(PWDManager::Manager().getPasswordWithAccount("kept@example.com"), std::nullopt);
  EXPECT_EQ(PWDManager::Manager().getPasswordWithPhoneNum("5550111"), std::nullopt);
  EXPECT_FALSE(cloud::Login::isLogin());
}

// An account service that never answers: after the deadline the window
// says so and can be used again; the answer that comes later opens no session.
TEST_F(LoginWindowTest, ASignInWithoutAnswerEndsAtItsDeadline) {
  vc_->setSignInDeadline(std::chrono::milliseconds(2000));
  cloud_.sim().addFault({{"path", "v1/signin"}, {"onCall", 1}, {"times", 1}, {"delayMs", 6000}});
  type(QString::fromStdString(kUser), QString::fromStdString(kPassword));
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return vc_->loadingView != nullptr; }, 5000));
  EXPECT_FALSE(loginBtn()->isEnabled());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return alertText() == localizedString("login_time_out"); }, 30000))
      << alertText().toStdString();
  EXPECT_TRUE(loginBtn()->isEnabled());
  EXPECT_TRUE(account()->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return vc_->loadingView.isNull(); }, 5000));
  // The delayed answer arrives, succeeds at the service, and is voided here.
  ASSERT_TRUE(testing::waitEventually(
      [&] {
        const auto answers = cloud_.sim().requests("v1/signin");
        return !answers.empty() && answers[0].contains("httpStatus");
      },
      std::chrono::seconds(30)));
  QTest::qWait(1000);
  EXPECT_FALSE(cloud::Login::isLogin());
  EXPECT_EQ(cloud::Login::userOauth(), nullptr);
  EXPECT_FALSE(mainWindowShown());
}

// An account service answering garbage: a clear message, the window usable
// again, no session.
TEST_F(LoginWindowTest, AGarbageAnswerIsReportedAndOpensNoSession) {
  cloud_.sim().addFault({{"path", "v1/signin"},
                         {"onCall", 1},
                         {"times", 1},
                         {"body", "<html>garbage</html>"},
                         {"contentType", "text/html"}});
  type(QString::fromStdString(kUser), QString::fromStdString(kPassword));
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !alertText().isEmpty() && loginBtn()->isEnabled(); }, 30000));
  EXPECT_NE(alertText().indexOf(QStringLiteral("not JSON")), -1) << alertText().toStdString();
  EXPECT_FALSE(cloud::Login::isLogin());
  EXPECT_FALSE(mainWindowShown());
}

// With remembering on the password comes back after a sign-out and in a new
// window; turned off, it is gone from the store and from the field.
TEST_F(LoginWindowTest, RememberedPasswordAcrossSignOutAndRestart) {
  rememberOn();
  EXPECT_EQ(setting("krememberPWDKey"), "yes");
  type(QString::fromStdString(kUser), QString::fromStdString(kPassword));
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindowShown(); }, 30000))
      << alertText().toStdString();
  EXPECT_EQ(PWDManager::Manager().getPasswordWithAccount(kUser), kPassword);
  // The secret store holds it; the settings file never does.
  platform::UserDefaults::standard().synchronize();
  std::ifstream in(platform::UserDefaults::standard().file());
  const std::string onDisk((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(onDisk.find(kUser), std::string::npos);
  EXPECT_EQ(onDisk.find(kPassword), std::string::npos);

  signOutAndReturn();
  EXPECT_TRUE(loginBtn()->isEnabled());
  EXPECT_EQ(account()->text().toStdString(), kUser);
  EXPECT_EQ(password()->text().toStdString(), kPassword);

  reopenWindow();
  EXPECT_TRUE(rememberBtn()->selected());
  EXPECT_EQ(account()->text().toStdString(), kUser);
  EXPECT_EQ(password()->text().toStdString(), kPassword);

  // Off: the store forgets it at once, and a sign-out leaves no password behind.
  QTest::mouseClick(rememberBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rememberBtn()->selected(); }, 10000));
  EXPECT_EQ(setting("krememberPWDKey"), "no");
  EXPECT_EQ(PWDManager::Manager().getPasswordWithAccount(kUser), std::nullopt);
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindowShown(); }, 30000))
      << alertText().toStdString();
  signOutAndReturn();
  EXPECT_EQ(account()->text().toStdString(), kUser);
  EXPECT_TRUE(password()->text().isEmpty());
  reopenWindow();
  EXPECT_FALSE(rememberBtn()->selected());
  EXPECT_TRUE(password()->text().isEmpty());
}

TEST_F(LoginWindowTest, CountryPickerSetsTheDiallingCodeUsedForSignIn) {
  switchToPhone();
  QTest::mouseClick(find<DKRBAnswerButton>("switchButton"), Qt::LeftButton);
  ContrySelectionView* picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (picker = vc_->findChild<ContrySelectionView*>()) != nullptr; }, 10000));
  EXPECT_EQ(picker->geometry(), vc_->rect());
  QTest::keyClicks(picker->searchField, QStringLiteral("united king"));
  const QModelIndex row = picker->tableView->model()->index(0, 0);
  ASSERT_EQ(row.data().toString(), QStringLiteral("United Kingdom"));
  QTest::mouseClick(picker->tableView->viewport(), Qt::LeftButton, {},
                    picker->tableView->visualRect(row).center());
  QTest::mouseClick(picker->doneButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return find<DKRBAnswerButton>("RegionNum")->title() == QStringLiteral("+44"); },
      10000));
  EXPECT_EQ(find<DKRBAnswerButton>("switchButton")->title(), QStringLiteral("United Kingdom"));
  EXPECT_EQ(setting("local_country_code"), "+44");
  EXPECT_EQ(setting("local_country_name"), "United Kingdom");

  type(QStringLiteral("5550199"), QStringLiteral("uk secret"));
  QTest::mouseClick(loginBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindowShown(); }, 30000))
      << alertText().toStdString();
  EXPECT_EQ(cloud_.sim().requests("v1/challenge")[0]["body"]["data"]["username"], "00445550199");
}

// Closing the login window ends the application with status 0, its settings
// on disk first.
TEST_F(LoginWindowTest, ClosingTheWindowWritesSettingsAndEndsWithStatusZero) {
  type(QStringLiteral("typed-before-close@example.com"), QString());
  QTest::mouseClick(loginBtn(),
                    Qt::LeftButton);  // stores the account, says the password is missing
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return setting("login_email") == "typed-before-close@example.com"; }, 10000));
  std::vector<int> exits;
  std::string onDiskAtExit;
  delegate_.setExitHandler([&](int status) {
    std::ifstream in(platform::UserDefaults::standard().file());
    onDiskAtExit.assign(std::istreambuf_iterator<char>(in), {});
    exits.push_back(status);
  });
  login_->window()->close();
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_NE(onDiskAtExit.find("typed-before-close@example.com"), std::string::npos);
}

}  // namespace
}  // namespace camclient::app
