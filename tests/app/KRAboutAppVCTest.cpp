// The about box: its labels, and its two links opened through the desktop's
// URL handling (a test handler stands in for the browser) only when the
// address may be opened.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/KRAboutAppVC.h"
#include "app/LocalizedStrings.h"
#include "app/Version.h"
#include "cloud/NetAPI.h"

namespace camclient::app {
namespace {

// A stand-in for the system browser: records every address handed to the
// desktop's URL handling.
class UrlRecorder : public QObject {
  Q_OBJECT
 public slots:
  // Has to be a slot with this name, because QDesktopServices finds the handler by the string
  // "open" through the meta-object system.
  void open(const QUrl& url) { opened.append(url); }

 public:
  QList<QUrl> opened;
};

class KRAboutAppVCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // NetAPI is one shared instance, so its addresses are saved here and put back in TearDown to
    // keep later tests unaffected.
    savedAgreement_ = cloud::NetAPI::sharedInstance().agreementUrl();
    savedPrivacy_ = cloud::NetAPI::sharedInstance().privacyUrl();
    // Schemes that should be refused get a handler too, so a wrongly opened file or javascript
    // address is recorded here instead of going to the desktop.
    for (const char* scheme : {"https", "http", "file", "javascript"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser_, "open");
    }
  }
  void TearDown() override {
    // URL handlers apply to the whole process, so they are removed while browser_ still exists.
    for (const char* scheme : {"https", "http", "file", "javascript"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    cloud::NetAPI::sharedInstance().setAgreementUrl(savedAgreement_);
    cloud::NetAPI::sharedInstance().setPrivacyUrl(savedPrivacy_);
  }

  UrlRecorder browser_;
  std::string savedAgreement_;
  std::string savedPrivacy_;
};

TEST_F(KRAboutAppVCTest, ShowsNameVersionAndText) {
  KRAboutAppVC about;
  EXPECT_EQ(about.AppName->text(), QStringLiteral("Kestrova Cloud"));
  EXPECT_EQ(about.VersionLabel->text(), QStringLiteral("Version ") + QString::fromLatin1(kVersion));
  EXPECT_EQ(about.rightLabel->text(), localizedString("me_about_us_tips"));
  EXPECT_EQ(about.BGView->objectName(), QStringLiteral("BGView"));
  EXPECT_EQ(about.rightLabel->textFormat(), Qt::PlainText);
}

TEST_F(KRAboutAppVCTest, LinksOpenOnlyAddressesTheClientMayOpen) {
  struct Case {
    const char* agreement;
    const char* privacy;
    bool opened;
  };
  const Case cases[] = {
      {"https://docs.example.com/agreement.htm", "https://docs.example.com/privacy.htm", true},
      {"http://127.0.0.1:8443/agreement.htm", "http://localhost/privacy.htm", true},
      {"http://docs.example.com/agreement.htm", "file:///etc/passwd", false},
      {"javascript:alert(1)", "", false},
  };
  // One box serves every case and the addresses are set after it is built, so they have to be read
  // at the click.
  KRAboutAppVC about;
  about.resize(400, 400);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agreement);
    browser_.opened.clear();
    cloud::NetAPI::sharedInstance().setAgreementUrl(c.agreement);
    cloud::NetAPI::sharedInstance().setPrivacyUrl(c.privacy);
    QTest::mouseClick(about.agreementButton, Qt::LeftButton);
    QTest::mouseClick(about.privacyButton, Qt::LeftButton);
    // Lets deferred openings arrive, which matters most for the cases that expect none.
    QTest::qWait(50);
    if (c.opened) {
      // The order counts: the agreement comes first because its button is clicked first.
      EXPECT_EQ(browser_.opened, (QList<QUrl>{QUrl(QString::fromLatin1(c.agreement)),
                                              QUrl(QString::fromLatin1(c.privacy))}));
    } else {
      EXPECT_TRUE(browser_.opened.isEmpty()) << browser_.opened.size();
    }
  }
}

}  // namespace
}  // namespace camclient::app

#include "KRAboutAppVCTest.moc"
