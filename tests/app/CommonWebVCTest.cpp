// The web-page window against a local HTTPS server: the page loads when the
// view is first shown, trusting the deployment's authority; the fallback is
// chosen by the page asked for; addresses the client must not open are not.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/CommonWebVC.h"
#include "app/PageAddress.h"
#include "app/WebEngineEnvironment.h"
#include "fixtures/https/HttpsServer.h"
#include "platform/http.h"

namespace camclient::app {
namespace {

using Page = CommonWebVC::Page;

TEST(PageAddressTest, OpensHttpsAndLoopbackHttpOnly) {
  const struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"https://docs.example.com/privacy.html", true},
      {"  https://docs.example.com/a?b=c  ", true},
      {"HTTPS://docs.example.com/", true},
      {"http://127.0.0.1:8080/privacy.htm", true},
      {"http://127.9.9.9/x", true},
      {"http://localhost/x", true},
      {"http://[::1]:80/x", true},
      {"http://docs.example.com/privacy.html", false},
      {"http://10.0.0.1/x", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://docs.example.com/x", false},
      {"https://", false},
      {"https:///path-only", false},
      {"", false},
      {"not a url at all", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(openablePageUrl(QString::fromUtf8(c.address)).has_value(), c.opened);
  }
}

// Gives each test its own HTTPS server and certificates, and registers their authority with the
// shared HttpClient, where the page window's trust comes from. A test that needs an untrusted
// server clears that setting first.
class CommonWebVCTest : public ::testing::Test {
 protected:
  // Runs once, ahead of the first test's SetUp, so the environment is ready before any web view
  // exists.
  static void SetUpTestSuite() { prepareWebEngineEnvironment(); }

  void SetUp() override {
    https_.server().Get("/docs/privacy.htm", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>Local privacy page</title></head><body>p</body></html>",
                      "text/html");
    });
    https_.start();
    platform::HttpClient::shared().setExtraCaFile(certificates_.caFile());
  }
  // The shared client outlives the fixture, so the authority is removed here or it would carry
  // over into later tests.
  void TearDown() override { platform::HttpClient::shared().setExtraCaFile({}); }

  // Shows the controller in a window of its own and waits for the first load.
  static bool showAndWaitForLoad(CommonWebVC& vc, bool& ok) {
    // The return value says that a load ended, and ok says whether it succeeded. On a false return
    // ok is left as the caller set it.
    vc.resize(400, 400);
    vc.show();
    if (!vc.webView) return false;
    // webView exists only once the view has loaded, so the spy can't be attached before show().
    // The result is delivered later through the event loop, which runs in the wait below.
    QSignalSpy finished(vc.webView, &QWebEngineView::loadFinished);
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 30000)) return false;
    ok = finished.first().first().toBool();
    return true;
  }

  // The order matters: https_ is built from certificates_, so the certificates must be constructed
  // first and destroyed last.
  fixtures::TestCertificates certificates_;
  fixtures::HttpsServer https_{certificates_};
};

TEST_F(CommonWebVCTest, LoadsTheGivenPageOnFirstShowTrustingTheDeploymentAuthority) {
  CommonWebVC vc(Page::Privacy, QStringLiteral("Privacy"),
                 QString::fromStdString(https_.url("/docs/privacy.htm")));
  EXPECT_FALSE(vc.isViewLoaded());
  // Before the view loads, loadUrl changes nothing.
  vc.loadUrl(QStringLiteral("https://elsewhere.example.com/"));
  EXPECT_FALSE(vc.isViewLoaded());
  // The constructor has already accepted the address, so URL is set before any view exists, and
  // the ignored loadUrl above must not have replaced it.
  ASSERT_TRUE(vc.URL);
  EXPECT_EQ(vc.URL->toString().toStdString(), https_.url("/docs/privacy.htm"));

  bool ok = false;
  ASSERT_TRUE(showAndWaitForLoad(vc, ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(vc.webView->objectName(), QStringLiteral("webView"));
  // The title can reach the view after loadFinished, so it is waited for rather than read once.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return vc.webView->title() == QStringLiteral("Local privacy page"); }, 20000))
      << vc.webView->title().toStdString();
  EXPECT_EQ(vc.windowTitle, QStringLiteral("Privacy"));
  // The controller's own windowTitle member hides QWidget's function of that name, hence the
  // qualified call to check the title the window really carries.
  EXPECT_EQ(vc.QWidget::windowTitle(), QStringLiteral("Privacy"));
}

TEST_F(CommonWebVCTest, RefusesAPageSignedByAnUnknownAuthority) {
  platform::HttpClient::shared().setExtraCaFile({});
  // A second set of certificates has its own authority, which is not registered with the client,
  // so the handshake with this server has to fail.
  fixtures::TestCertificates strangers;
  fixtures::HttpsServer other(strangers);
  other.server().Get("/p", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><head><title>Should not show</title></head></html>", "text/html");
  });
  other.start();
  CommonWebVC vc(Page::TermsOfUse, QStringLiteral("Terms of Use"),
                 QString::fromStdString(other.url("/p")));
  // Starts as true so that the check below passes only if the load really reported a failure.
  bool ok = true;
  ASSERT_TRUE(showAndWaitForLoad(vc, ok));
  EXPECT_FALSE(ok);
  EXPECT_NE(vc.webView->title(), QStringLiteral("Should not show"));
}

// The fallback follows the page asked for, whatever the (localised) title,
// and stands in for any address the client must not open.
TEST_F(CommonWebVCTest, FallbackFollowsThePageNotTheTitle) {
  // Titles and addresses vary independently of the page. The row with TermsOfUse titled "Privacy"
  // would get privacy.html if the title decided, but must get agreement.html. The last two rows
  // give addresses that openablePageUrl rejects, and they end like an empty one.
  const struct {
    Page page;
    const char* title;
    const char* address;
    const char* expectedPath;
  } cases[] = {
      {Page::Privacy, "Privacy", "", "/docs/krc/en/privacy.html"},
      {Page::Privacy, "Datenschutz", "", "/docs/krc/en/privacy.html"},
      {Page::TermsOfUse, "Terms of Use", "", "/docs/krc/en/agreement.html"},
      {Page::TermsOfUse, "Nutzungsbedingungen", "", "/docs/krc/en/agreement.html"},
      {Page::TermsOfUse, "Privacy", "", "/docs/krc/en/agreement.html"},
      {Page::Privacy, "Privacy", "http://docs.example.com/privacy.html",
       "/docs/krc/en/privacy.html"},
      {Page::Privacy, "Privacy", "javascript:alert(1)", "/docs/krc/en/privacy.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + c.address);
    CommonWebVC vc(c.page, QString::fromUtf8(c.title), QString::fromUtf8(c.address));
    // An address that can't be opened leaves URL empty after construction; the fallback is filled
    // in when the view loads.
    EXPECT_FALSE(vc.URL);
    // Called directly instead of through show(), since the chosen URL can be checked without
    // waiting for a page from the network.
    vc.viewDidLoad();
    ASSERT_TRUE(vc.URL);
    EXPECT_EQ(vc.URL->scheme(), QStringLiteral("https"));
    EXPECT_EQ(vc.URL->path().toStdString(), c.expectedPath);
    EXPECT_EQ(*vc.URL, CommonWebVC::fallbackUrl(c.page));
  }
}

// A page window shown again keeps its page; loadUrl after loading goes to
// the new address.
TEST_F(CommonWebVCTest, LoadUrlAfterLoadingShowsTheNewPage) {
  // Added while the server is already running, but before loadUrl first asks for this path.
  https_.server().Get("/docs/terms.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><head><title>Local terms page</title></head></html>", "text/html");
  });
  CommonWebVC vc(Page::TermsOfUse, QStringLiteral("Terms of Use"),
                 QString::fromStdString(https_.url("/docs/privacy.htm")));
  bool ok = false;
  // The first load has to finish before loadUrl is called, because a call made before the view
  // loads is ignored.
  ASSERT_TRUE(showAndWaitForLoad(vc, ok));
  ASSERT_TRUE(ok);
  vc.loadUrl(QString::fromStdString(https_.url("/docs/terms.htm")));
  // Waiting for the new title proves the switch, since the page loaded first has a different one.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return vc.webView->title() == QStringLiteral("Local terms page"); }, 20000))
      << vc.webView->title().toStdString();
}

}  // namespace
}  // namespace camclient::app
