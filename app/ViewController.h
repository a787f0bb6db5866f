// The login window's content: sign-in with an e-mail address or a phone
// number with its dialling code, the last account of each kind and, when
// asked, its password remembered (passwords only in the secret store), and on
// success the start of the signed-in part: start-up configuration, token
// refresh, main window, per-user folders.
//
// A sign-in has a deadline: when no answer has come by then, the window says
// so, enables its controls again and treats any later answer as void.
// Remembered passwords are deleted after a sign-in only when the account
// service refused the account or password, never after a transport error or
// a time-out.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

namespace camclient::cloud {
class ErrorModel;
}

namespace camclient::app {

class DKRBAnswerButton;
class KRButton;
class KRLoadingView;
class KRMainWindowController;
class LoginTypeView;

class ViewController : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kSignInDeadline{30};

  explicit ViewController(QWidget* parent = nullptr);
  ~ViewController() override;

  // The controller of the login window this view fills (handed to the
  // application delegate at sign-in).
  // Its closing ends the application (windowCloseAction).
  void setWindowController(KRMainWindowController* controller);
  void setSignInDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

  void viewWillAppear();
  void OKbtnClick();
  void rememberAction();
  void emailBtnPressed();
  void phoneNumBtnPressed();
  void showContrySelectionView();
  void loadingStatus();
  void retryStatus();
  void showLoadingView();
  void loginSuccess();
  void autoClose(bool on);
  // The login window is closing: the application ends (settings written first).
  void windowCloseAction();

  // YES when the text is one decimal integer with optional white space
  // around it and one optional leading sign.
  static bool isPureInt(const QString& text);
  // Whether the login window is in phone-number mode.
  bool isPhoneMode() const;

  QLabel* welcomeTitle = nullptr;
  QLineEdit* AccountTextField = nullptr;
  QLineEdit* PasswordTextField = nullptr;
  int leftOffset = 36;
  DKRBAnswerButton* loginBtn = nullptr;
  KRButton* rememberBtn = nullptr;
  QLabel* rememberLabel = nullptr;
  LoginTypeView* loginTYpe = nullptr;
  DKRBAnswerButton* switchButton = nullptr;
  DKRBAnswerButton* RegionNum = nullptr;
  QPointer<KRLoadingView> loadingView;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void viewDidLoad();
  void loadContryCode();
  void loadSavePassword();
  void layoutControls();
  void setCountry(const QString& code, const QString& name);
  void switchMode(bool phone);
  void applyModeText(const QString& lastAccount);
  void signInFinished(std::uint64_t attempt, const QString& account, const QString& password,
                      bool phone, const std::optional<cloud::ErrorModel>& error);
  void signInTimedOut(std::uint64_t attempt);
  void removeLoadingView();
  void showMessage(const QString& text);

  KRMainWindowController* windowController_ = nullptr;
  QWidget* accountLine_ = nullptr;
  QWidget* passwordLine_ = nullptr;
  std::chrono::milliseconds deadline_ = kSignInDeadline;
  std::uint64_t attempt_ = 0;  // counts sign-in attempts
  bool waiting_ = false;       // the current attempt has not ended yet
  int switchWidth_ = 100;
};

}  // namespace camclient::app
