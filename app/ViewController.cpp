/*
 * Builds the sign-in form, sends one sign-in at a time to the account service and, on success,
 * brings up the main window. viewDidLoad makes the widgets first and then fills them from the
 * stored settings; a click or Return leads to OKbtnClick, which checks the input, locks the form
 * and starts both the request and a timer. signInFinished and signInTimedOut share attempt_ and
 * waiting_ with it: whichever comes first clears waiting_, and the other then leaves the form
 * alone. Whether the form is in e-mail or phone mode is held in the visibility of RegionNum, so
 * switchMode sets that before it looks up a password.
 */
#include "app/ViewController.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/AppResources.h"
#include "app/ContrySelectionView.h"
#include "app/CountryCodes.h"
#include "app/CustomWindow.h"
#include "app/DKRBAnswerButton.h"
#include "app/KRButton.h"
#include "app/KRLoadingView.h"
#include "app/KRMainWindowController.h"
#include "app/LocalizedStrings.h"
#include "app/LoginTypeView.h"
#include "app/NSColorHex.h"
#include "app/PWDManager.h"
#include "app/RQHudAlert.h"
#include "app/StartupManager.h"
#include "app/UserProfileManager.h"
#include "app/WidgetBackground.h"
#include "cloud/Login.h"
#include "cloud/UACNetManager.h"
#include "cloud/services/SDCNetManager.h"
#include "platform/log.h"
#include "platform/user_defaults.h"

namespace camclient::app {
namespace {

// Settings of the login window (texts "yes" / "no" where two-state).
constexpr const char* kPhoneNumTypeKey = "phoneNumTypeKey";
// Written by rememberAction alone. Any value but "yes", a missing entry included, counts as off.
constexpr const char* kRememberPwdKey = "krememberPWDKey";
// The last account of each kind, as typed. The phone number is kept without its dialling code,
// which OKbtnClick adds only to the copy it sends.
constexpr const char* kLoginEmailKey = "login_email";
constexpr const char* kLoginPhoneNumKey = "login_phoneNum";
// Code and name are written together, so that the title of RegionNum and that of switchButton
// still agree at the next start.
constexpr const char* kLocalCountryCodeKey = "local_country_code";
constexpr const char* kLocalCountryNameKey = "local_country_name";

// The account service's answer to a wrong account name or password: the
// only failure after which the remembered passwords are deleted.
constexpr std::int64_t kWrongCredentialsCode = 1003;

// RQHudAlert type of the login window's messages.
constexpr int kLoginAlertType = 3;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// A missing entry and an empty one both come back as an empty string, so callers test isEmpty() to
// learn whether anything is stored.
QString setting(const char* key) {
  return QString::fromStdString(defaults().string(key).value_or(""));
}
void setSetting(const char* key, const QString& value) {
  defaults().setString(key, value.toStdString());
}
bool rememberIsOn() { return setting(kRememberPwdKey) == QLatin1String("yes"); }

// The phone flag picks between two separate lookups and must match the one signInFinished saved
// with. The account is the text as typed, without a dialling code. An empty stored password counts
// as none.
std::optional<QString> storedPassword(const QString& account, bool phone) {
  auto& store = PWDManager::Manager();
  const auto password = phone ? store.getPasswordWithPhoneNum(account.toStdString())
                              : store.getPasswordWithAccount(account.toStdString());
  if (!password || password->empty()) return std::nullopt;
  return QString::fromStdString(*password);
}

// The frame is turned off because the line from makeUnderline stands in for it; the white base
// matches the window's background.
void styleTextField(QLineEdit* field, const QString& placeholder) {
  field->setFrame(false);
  field->setPlaceholderText(placeholder);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Text, NSColorHex::colorWithRGB(0x223239));
  palette.setColor(QPalette::Base, Qt::white);
  field->setPalette(palette);
}

// The line belongs to its parent and has no size yet; layoutControls places it.
QWidget* makeUnderline(QWidget* parent, const char* name) {
  auto* line = new QWidget(parent);
  line->setObjectName(QString::fromLatin1(name));
  setBackgroundColor(line, NSColorHex::colorWithRGB(0xACBEC6));
  return line;
}

// The flat title-only buttons of the window (country name, dialling code).
DKRBAnswerButton* makeTextButton(QWidget* parent, const char* name, const QString& title,
                                 const QColor& colour) {
  // Normal, hover and highlight get the same colour on a transparent background, so the button
  // looks like plain text whatever the mouse does.
  auto* button = new DKRBAnswerButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setHasBorder(false);
  button->setNoSep(true);
  button->setCanSelected(false);
  button->setBackgroundNormalColor(Qt::transparent);
  button->setBackgroundHoverColor(Qt::transparent);
  button->setBackgroundHighlightColor(Qt::transparent);
  button->setNormalColor(colour);
  button->setHoverColor(colour);
  button->setHighlightColor(colour);
  button->setTitleFontSize(13);
  button->setTitle(title);
  button->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  return button;
}

}  // namespace

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ViewController"));
  viewDidLoad();
}

ViewController::~ViewController() = default;

// The pointer is kept, not owned, and loginSuccess hands it to the application delegate, so the
// controller must live at least that long. Each call adds another connection, so call this once
// per window. With a null controller, or a window that is not a CustomWindow, nothing is connected
// and closing does not reach windowCloseAction.
void ViewController::setWindowController(KRMainWindowController* controller) {
  windowController_ = controller;
  if (auto* login = qobject_cast<CustomWindow*>(controller ? controller->window() : nullptr)) {
    connect(login, &MovableWindow::windowWillClose, this, &ViewController::windowCloseAction);
  }
}

void ViewController::viewDidLoad() {
  setBackgroundColor(this, Qt::white);

  welcomeTitle = new QLabel(this);
  welcomeTitle->setObjectName(QStringLiteral("welcomeTitle"));
  welcomeTitle->setTextFormat(Qt::PlainText);
  welcomeTitle->setAlignment(Qt::AlignCenter);
  QFont headingFont = welcomeTitle->font();
  headingFont.setPixelSize(20);
  headingFont.setBold(true);
  welcomeTitle->setFont(headingFont);
  welcomeTitle->setText(localizedString("login_welcome_to_kestrova"));

  loginTYpe = new LoginTypeView(this);
  loginTYpe->setObjectName(QStringLiteral("loginTYpe"));
  // Both choices end in switchMode, which uses widgets created further down; the callbacks must
  // therefore not run before viewDidLoad has made them.
  loginTYpe->setEmail([this] { emailBtnPressed(); });
  loginTYpe->setPhoneNum([this] { phoneNumBtnPressed(); });

  switchButton = makeTextButton(this, "switchButton", QStringLiteral("United States"),
                                NSColorHex::mainColor());
  connect(switchButton, &QAbstractButton::clicked, this, &ViewController::showContrySelectionView);
  RegionNum = makeTextButton(this, "RegionNum", QStringLiteral("+1"), QColor(Qt::lightGray));
  // Hiding the dialling code is what puts the window in e-mail mode at the start.
  RegionNum->hide();

  AccountTextField = new QLineEdit(this);
  AccountTextField->setObjectName(QStringLiteral("AccountTextField"));
  styleTextField(AccountTextField, localizedString("login_email"));
  PasswordTextField = new QLineEdit(this);
  PasswordTextField->setObjectName(QStringLiteral("PasswordTextField"));
  PasswordTextField->setEchoMode(QLineEdit::Password);
  styleTextField(PasswordTextField, localizedString("login_password"));
  // Return in the password field signs in like the button; in the account
  // field it does nothing.
  PasswordTextField->installEventFilter(this);
  AccountTextField->setFocus();
  accountLine_ = makeUnderline(this, "accountLine");
  passwordLine_ = makeUnderline(this, "passwordLine");

  loginBtn = new DKRBAnswerButton(this);
  loginBtn->setObjectName(QStringLiteral("loginBtn"));
  loginBtn->setBackgroundNormalColor(NSColorHex::mainColor());
  loginBtn->setBackgroundHighlightColor(NSColorHex::mainColor());
  loginBtn->setBackgroundHoverColor(NSColorHex::mainColor());
  loginBtn->setNormalColor(Qt::white);
  loginBtn->setHoverColor(Qt::white);
  loginBtn->setTitle(localizedString("login_sign_in"));
  loginBtn->setCornerNormalRadius(2);
  loginBtn->setHasBorder(false);
  loginBtn->setCanSelected(false);
  loginBtn->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  connect(loginBtn, &QAbstractButton::clicked, this, &ViewController::OKbtnClick);

  rememberBtn = new KRButton(this);
  rememberBtn->setObjectName(QStringLiteral("rememberBtn"));
  rememberBtn->setBackgroundNormalColor(Qt::transparent);
  rememberBtn->setNormalImage(appImage(QStringLiteral("icon_unselected")));
  rememberBtn->setHasBorder(false);
  rememberBtn->setCanSelected(false);
  rememberBtn->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  connect(rememberBtn, &QAbstractButton::clicked, this, &ViewController::rememberAction);
  rememberLabel = new QLabel(localizedString("login_remember"), this);
  rememberLabel->setObjectName(QStringLiteral("rememberLabel"));
  QFont rememberFont = rememberLabel->font();
  rememberFont.setPixelSize(14);
  rememberLabel->setFont(rememberFont);
  QPalette labelPalette = rememberLabel->palette();
  labelPalette.setColor(QPalette::WindowText, NSColorHex::colorWithRGB(0x223239));
  rememberLabel->setPalette(labelPalette);

  // Every run begins here: a stored session is signed out.
  cloud::Login::doLogout();
  // These loaders come after the widgets: loadSavePassword flips rememberBtn, and loadContryCode
  // can reach layoutControls, which uses the fields, lines and buttons without null checks.
  loadSavePassword();
  loadContryCode();
  switchButton->hide();
  // This setting is written only after a successful sign-in, so the window opens in the mode that
  // last worked, not the one last looked at.
  if (setting(kPhoneNumTypeKey) == QLatin1String("yes")) loginTYpe->phoneType();
  layoutControls();
}

// Asks isHidden() rather than isVisible(), because a child of a window not yet shown is never
// visible, and the mode is already needed while the form is being set up.
bool ViewController::isPhoneMode() const { return !RegionNum->isHidden(); }

void ViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  viewWillAppear();
}

void ViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutControls();
}

// Qt reports the main Return key and the keypad's Enter as different keys, so both are tested. The
// event is not swallowed: the base class's answer is returned and the field still gets the key.
bool ViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PasswordTextField && event->type() == QEvent::KeyPress) {
    const auto key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) OKbtnClick();
  }
  return QWidget::eventFilter(watched, event);
}

// Places the children from the current width, leftOffset and switchWidth_, so it must run again
// whenever one of these changes. QRect::bottom() and right() name the last pixel inside, hence the
// many "+ 1". With w = 400 in e-mail mode the account field covers x 36 to 363 and y 124 to 151,
// and its line lies at y = 157, five pixels clear of it.
void ViewController::layoutControls() {
  const int w = width();
  welcomeTitle->setGeometry(0, 24, w, 30);
  loginTYpe->setGeometry(0, welcomeTitle->geometry().bottom() + 1, w, 44);
  // The right edge does not move with the mode: for w = 400, phone mode starts at 84 with width
  // 280 and again ends at 363. The minimum of 40 keeps the width positive in a very narrow window.
  AccountTextField->setGeometry(leftOffset, 124, std::max(40, w - 36 - leftOffset), 28);
  const QRect account = AccountTextField->geometry();
  accountLine_->setGeometry(31, account.bottom() + 1 + 5, account.right() + 5 - 31, 1);
  PasswordTextField->setGeometry(36, 180, std::max(40, w - 72), 28);
  const QRect password = PasswordTextField->geometry();
  passwordLine_->setGeometry(31, password.bottom() + 1 + 5, account.right() + 5 - 31, 1);
  // Centred under the password field: for w = 400 its centre is 199, so the button starts at 71,
  // and its top is 207 + 1 + 40 = 248.
  loginBtn->setGeometry(password.center().x() - 128, password.bottom() + 1 + 40, 256, 40);
  rememberBtn->setGeometry(loginBtn->x(), loginBtn->geometry().bottom() + 1 + 16, 16, 16);
  rememberLabel->setGeometry(rememberBtn->geometry().right() + 1 + 10,
                             rememberBtn->geometry().center().y() - 3 - 7,
                             std::max(40, w - rememberBtn->geometry().right() - 20), 15);
  switchButton->setGeometry(w - 10 - switchWidth_, 10, switchWidth_, 25);
  RegionNum->setGeometry(password.left(), account.center().y() - 10, 50, 20);
  if (loadingView) loadingView->setGeometry(rect());
  // No member keeps the country pickers, so they are looked up among the direct children; without
  // this an open picker would keep its old size when the window is resized.
  for (QWidget* child : findChildren<ContrySelectionView*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->setGeometry(rect());
  }
}

// Runs at each show event, so also when the window comes back after a sign-out. It enables the
// controls again because a successful sign-in leaves them disabled by loadingStatus.
void ViewController::viewWillAppear() {
  AccountTextField->setEnabled(true);
  PasswordTextField->setEnabled(true);
  loginBtn->setEnabled(true);
  const bool phone = setting(kPhoneNumTypeKey) == QLatin1String("yes");
  const QString last = setting(phone ? kLoginPhoneNumKey : kLoginEmailKey);
  if (!last.isEmpty()) {
    AccountTextField->setText(last);
    PasswordTextField->setFocus();
  }
  // The password field shows a password only while it is remembered; what a
  // previous sign-in left in it does not stay on screen after a sign-out.
  const auto remembered =
      (!last.isEmpty() && rememberIsOn()) ? storedPassword(last, phone) : std::nullopt;
  PasswordTextField->setText(remembered.value_or(QString()));
}

// Picks the country in three steps: the stored choice, then the system locale's territory, then
// the United States. A result of the later steps is stored, so the locale is not consulted again
// at the next start.
void ViewController::loadContryCode() {
  const QString storedCode = setting(kLocalCountryCodeKey);
  if (!storedCode.isEmpty()) {
    setCountry(storedCode, setting(kLocalCountryNameKey));
    return;
  }
  const QString region = QLocale::territoryToCode(QLocale().territory());
  std::optional<CountryCode> match;
  for (const auto& row : loadCountryCodes()) {
    if (row.locale == region) match = row;  // a later match replaces an earlier one
  }
  // For a territory "GB" whose row has the code 44, the title and the stored code become "+44".
  if (match) {
    const QString code = QStringLiteral("+%1").arg(match->code);
    setCountry(code, match->en);
    setSetting(kLocalCountryCodeKey, code);
    setSetting(kLocalCountryNameKey, match->en);
    return;
  }
  // setCountry is not needed here: the buttons still carry "+1" and "United States" from
  // viewDidLoad, and switchWidth_ has its default of 100.
  setSetting(kLocalCountryCodeKey, QStringLiteral("+1"));
  setSetting(kLocalCountryNameKey, QStringLiteral("United States"));
}

void ViewController::setCountry(const QString& code, const QString& name) {
  RegionNum->setTitle(code);
  switchButton->setTitle(name);
  QFont font = switchButton->font();
  font.setPixelSize(13);
  // Measured at 13 pixels, the size makeTextButton gives the title, plus 30 for room at the sides.
  // A name 90 pixels wide gives 120, and in a window 400 wide the button then starts at x = 270.
  switchWidth_ = QFontMetrics(font).boundingRect(name).width() + 30;
  layoutControls();
}

// Call this once, while the box is still unselected. rememberAction is a toggle, so a second call
// would turn remembering off and delete the stored passwords.
void ViewController::loadSavePassword() {
  if (!rememberIsOn()) return;
  const bool phone = setting(kPhoneNumTypeKey) == QLatin1String("yes");
  const QString last = setting(phone ? kLoginPhoneNumKey : kLoginEmailKey);
  if (!last.isEmpty()) {
    if (const auto password = storedPassword(last, phone)) PasswordTextField->setText(*password);
  }
  rememberAction();  // the check box is off here: this turns it on
}

// The button's selected state decides the direction, and the setting follows it. Turning the box
// off deletes the stored passwords at once; turning it on saves none yet, as that happens after
// the next successful sign-in.
void ViewController::rememberAction() {
  if (rememberBtn->selected()) {
    rememberBtn->setSelected(false);
    rememberBtn->setNormalImage(appImage(QStringLiteral("icon_unselected")));
    rememberBtn->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
    setSetting(kRememberPwdKey, QStringLiteral("no"));
    PWDManager::Manager().removeAll();
  } else {
    rememberBtn->setSelected(true);
    rememberBtn->setNormalImage(appImage(QStringLiteral("icon_selected")));
    rememberBtn->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
    setSetting(kRememberPwdKey, QStringLiteral("yes"));
  }
}

void ViewController::emailBtnPressed() { switchMode(false); }

void ViewController::phoneNumBtnPressed() { switchMode(true); }

void ViewController::switchMode(bool phone) {
  // The dialling code's visibility is the window's mode.
  RegionNum->setVisible(phone);
  // In phone mode the account field starts 48 pixels further right, which leaves room for the
  // dialling code. The offset must be set before layoutControls reads it.
  leftOffset = phone ? 84 : 36;
  AccountTextField->setPlaceholderText(phone ? localizedString("login_phone_number")
                                             : localizedString("login_email"));
  switchButton->setVisible(phone);
  layoutControls();
  // Comes after RegionNum has changed, because applyModeText asks isPhoneMode which kind of
  // password to look up.
  applyModeText(setting(phone ? kLoginPhoneNumKey : kLoginEmailKey));
}

// With no last account for the mode, both fields are emptied, so an address does not linger in the
// phone field or the other way round.
void ViewController::applyModeText(const QString& lastAccount) {
  if (lastAccount.isEmpty()) {
    AccountTextField->clear();
    PasswordTextField->clear();
    return;
  }
  AccountTextField->setText(lastAccount);
  if (rememberIsOn())
    PasswordTextField->setText(storedPassword(lastAccount, isPhoneMode()).value_or(QString()));
}

void ViewController::showContrySelectionView() {
  auto* picker = new ContrySelectionView(this);
  picker->setGeometry(rect());
  // The callback may use this view because the picker is its child and is destroyed with it. The
  // choice is shown and stored at once, without waiting for a sign-in.
  picker->setDidselContry([this](const QString& code, const QString& name) {
    setCountry(code, name);
    setSetting(kLocalCountryCodeKey, code);
    setSetting(kLocalCountryNameKey, name);
  });
  picker->show();
  picker->raise();
}

// " +123 " passes; "12 3", "+" and the empty string do not. Length is not limited, since the text
// is only matched and not converted. The pattern is compiled once, on the first call.
bool ViewController::isPureInt(const QString& text) {
  static const QRegularExpression integer(QStringLiteral(R"(^\s*[+-]?[0-9]+\s*$)"));
  return integer.match(text).hasMatch();
}

void ViewController::showMessage(const QString& text) {
  RQHudAlert::alertWithWindow_type_message(window(), kLoginAlertType, text);
}

void ViewController::OKbtnClick() {
  // Disabling the button is not enough by itself, because Return in the password field calls this
  // method directly.
  if (waiting_) return;  // one sign-in at a time
  const QString account = AccountTextField->text();
  const QString password = PasswordTextField->text();
  const bool phone = isPhoneMode();
  // Stored before the checks, so the account is remembered even when the sign-in fails, and an
  // empty field overwrites the earlier one.
  setSetting(phone ? kLoginPhoneNumKey : kLoginEmailKey, account);
  if (account.isEmpty() || (phone && !isPureInt(account))) {
    showMessage(localizedString("login_enter_username"));
    return;
  }
  if (password.isEmpty()) {
    showMessage(localizedString("me_enter_password"));
    return;
  }
  showLoadingView();
  loadingStatus();

  QString cloudAccount = account;
  if (phone) {
    // The dialling code is padded with zeros to four digits: "+1" becomes "0001" and "+44" becomes
    // "0044", so the number 5551234 under "+1" is sent as "00015551234".
    const long long code = RegionNum->title().remove(QLatin1Char('+')).toLongLong();
    cloudAccount = QStringLiteral("%1").arg(code, 4, 10, QLatin1Char('0')) + account;
  }
  // The number and waiting_ are set before the request goes out, so that an answer arriving even
  // during the call is recognised as the current one.
  const std::uint64_t attempt = ++attempt_;
  waiting_ = true;
  // The answer may come after this view is gone; the QPointer is null then, and the callback does
  // not touch the dead object.
  QPointer<ViewController> self(this);
  cloud::UACNetManager::sharedInstance().login_password_complete(
      cloudAccount.toStdString(), password.toStdString(),
      [self, attempt, account, password, phone](std::optional<cloud::ErrorModel> error) {
        if (self) {
          self->signInFinished(attempt, account, password, phone, error);
        } else if (!error) {
          cloud::Login::doLogout();  // nobody is left to carry the session on
        }
      });
  // The timer is not stopped when an answer comes; signInTimedOut sorts out stale ones by the
  // attempt number. With this view as its context it does not fire after the view is destroyed.
  QTimer::singleShot(deadline_, this, [this, attempt] { signInTimedOut(attempt); });
}

void ViewController::signInTimedOut(std::uint64_t attempt) {
  // If attempt 1 fails after 5 seconds and attempt 2 starts at 10, the first timer still fires at
  // 30 but finds attempt_ at 2 and leaves the newer attempt running.
  if (attempt != attempt_ || !waiting_) return;
  // attempt_ keeps its value, which lets signInFinished tell a late answer to this attempt from
  // one overtaken by a newer attempt.
  waiting_ = false;
  platform::log::write(platform::log::Level::Warning, "app", "the sign-in got no answer in time");
  removeLoadingView();
  showMessage(localizedString("login_time_out"));
  retryStatus();
}

void ViewController::signInFinished(std::uint64_t attempt, const QString& account,
                                    const QString& password, bool phone,
                                    const std::optional<cloud::ErrorModel>& error) {
  if (attempt != attempt_ || !waiting_) {
    // The answer of an attempt already given up: it must not open a session
    // the window has reported as failed (unless a newer attempt has started,
    // whose own answer decides).
    if (!error && attempt == attempt_) cloud::Login::doLogout();
    return;
  }
  waiting_ = false;
  if (error) {
    removeLoadingView();
    showMessage(QString::fromStdString(error->message()));
    retryStatus();
    if (error->code() == kWrongCredentialsCode) PWDManager::Manager().removeAll();
    return;
  }
  // Must come before loginSuccess, which makes the user's folders for the account name stored at
  // that moment.
  cloud::Login::doLogin_password(account.toStdString(), password.toStdString());
  loginSuccess();
  if (rememberIsOn()) {
    auto& store = PWDManager::Manager();
    const auto saved =
        phone
            ? store.savePasswordWithPhoneNum_password(account.toStdString(), password.toStdString())
            : store.savePasswordWithAccount_password(account.toStdString(), password.toStdString());
    // The sign-in stands even if saving fails; the user is only told. loginSuccess has hidden this
    // window by now, so the message goes over the main window when there is one.
    if (!saved.ok()) {
      auto* delegate = AppDelegate::shared();
      QWidget* over =
          delegate && delegate->hasMainWindow() ? delegate->mainWindow()->window() : window();
      RQHudAlert::alertWithWindow_type_message(over, kLoginAlertType,
                                               localizedString("login_remember_failed"));
    }
  }
  setSetting(kPhoneNumTypeKey, phone ? QStringLiteral("yes") : QStringLiteral("no"));
}

void ViewController::loginSuccess() {
  removeLoadingView();
  // The start-up configuration arrives on its own time and the rest does not wait for it. The
  // callback captures nothing, so it does not depend on this view still existing.
  cloud::SDCNetManager::sharedInstance().appStartUpWithComplete(
      [](std::shared_ptr<model::StartUpModel> model, std::optional<cloud::ErrorModel>) {
        StartupManager::shareInstance().setModel(std::move(model));
      });
  autoClose(false);
  AppDelegate* delegate = AppDelegate::shared();
  if (delegate) delegate->beginRefreshToken();
  KRMainWindowController* mainWindow = delegate ? delegate->mainWindow() : nullptr;
  UserProfileManager::shareInstance();
  cloud::Login::doLogin();
  if (delegate) delegate->setLoginWindow(windowController_);
  if (mainWindow) {
    mainWindow->window()->setWindowTitle(QStringLiteral("Home"));
    mainWindow->center();
    mainWindow->showWindow();
  }
  // Hidden, not closed, and only after the main window is shown; the delegate has been given the
  // controller by then.
  window()->hide();
}

void ViewController::autoClose(bool on) {
  if (auto* delegate = AppDelegate::shared()) delegate->setAutoClose(on);
}

void ViewController::loadingStatus() {
  AccountTextField->setEnabled(false);
  PasswordTextField->setEnabled(false);
  loginBtn->setEnabled(false);
}

// Undoes loadingStatus after a failure or a time-out. The typed texts stay, so the user can
// correct them and try again.
void ViewController::retryStatus() {
  AccountTextField->setEnabled(true);
  PasswordTextField->setEnabled(true);
  loginBtn->setEnabled(true);
  AccountTextField->setFocus();
}

void ViewController::showLoadingView() {
  // Removing an earlier view first keeps at most one loading view on the form.
  removeLoadingView();
  loadingView = new KRLoadingView(this);
  loadingView->setObjectName(QStringLiteral("loadingView"));
  loadingView->setGeometry(rect());
  loadingView->show();
  loadingView->raise();
}

void ViewController::removeLoadingView() {
  if (loadingView) {
    loadingView->hide();
    // The object lives until the event loop deletes it, so it is hidden first to vanish at once,
    // and the pointer is cleared so that layoutControls no longer sees it.
    loadingView->deleteLater();
  }
  loadingView = nullptr;
}

void ViewController::windowCloseAction() {
  if (auto* delegate = AppDelegate::shared()) delegate->terminate(0);
}

}  // namespace camclient::app
