/*
 * Builds the about page once, in the constructor: a white BGView fills the widget and holds a
 * column of centred labels and flat link buttons. A click runs one of the two slots, which asks
 * the PlayViewDataManager singleton for the address at that moment, so a changed configuration is
 * picked up without rebuilding the page. Both slots end in openInBrowser, the one place where an
 * address reaches the desktop.
 */
#include "app/KRAboutAppVC.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/PageAddress.h"
#include "app/Version.h"
#include "app/WidgetBackground.h"
#include "cloud/facade/PlayViewDataManager.h"

namespace camclient::app {
namespace {

void openInBrowser(const std::string& address) {
  // The URL is opened only when openablePageUrl returns a value. Otherwise the click ends here
  // without a message to the user.
  if (const auto url = openablePageUrl(QString::fromStdString(address)))
    QDesktopServices::openUrl(*url);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int pointSize,
                  bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Fixed to plain text because QLabel otherwise guesses the format, and a localized string that
  // looks like markup would be rendered instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSize(pointSize);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

QPushButton* makeLink(QWidget* parent, const char* name, const QString& title) {
  auto* button = new QPushButton(title, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  // QColor::name() gives the #rrggbb form that a style sheet reads. The colour is taken once, when
  // the button is made.
  button->setStyleSheet(
      QStringLiteral("color: %1; border: none;").arg(NSColorHex::mainColor().name()));
  return button;
}

}  // namespace

KRAboutAppVC::KRAboutAppVC(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("KRAboutAppVC"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  BGView = new QWidget(this);
  BGView->setObjectName(QStringLiteral("BGView"));
  setBackgroundColor(BGView, Qt::white);
  outer->addWidget(BGView);

  auto* layout = new QVBoxLayout(BGView);
  layout->setContentsMargins(24, 48, 24, 24);
  layout->setSpacing(12);
  AppName = makeLabel(BGView, "AppName", QStringLiteral("Kestrova Cloud"), 18, true);
  VersionLabel =
      makeLabel(BGView, "VersionLabel",
                QStringLiteral("Version %1").arg(QString::fromLatin1(kVersion)), 12, false);
  rightLabel = makeLabel(BGView, "rightLabel", localizedString("me_about_us_tips"), 11, false);
  agreementButton =
      makeLink(BGView, "agreementButton", localizedString("login_agreement_tap_string"));
  privacyButton = makeLink(BGView, "privacyButton", localizedString("me_about_privacy_policy"));
  layout->addWidget(AppName);
  layout->addWidget(VersionLabel);
  // The stretch takes the spare height, so the name and version stay at the top while the text and
  // links sit at the bottom.
  layout->addStretch(1);
  layout->addWidget(rightLabel);
  layout->addWidget(agreementButton);
  layout->addWidget(privacyButton);
  connect(agreementButton, &QPushButton::clicked, this, &KRAboutAppVC::Ackonwledgements);
  connect(privacyButton, &QPushButton::clicked, this, &KRAboutAppVC::agreements);
}

void KRAboutAppVC::Ackonwledgements() {
  openInBrowser(cloud::PlayViewDataManager::sharedInstance().getAgreementUrl());
}

void KRAboutAppVC::agreements() {
  openInBrowser(cloud::PlayViewDataManager::sharedInstance().getprivacyUrl());
}

}  // namespace camclient::app
