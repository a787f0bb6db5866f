#include "app/CommonWebVC.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/PageAddress.h"
#include "platform/http.h"

namespace camclient::app {
namespace {

// The maker's document host, where the two documents live when the cloud
// configuration names no address for them.
constexpr const char* kDocumentHost = "https://docs.cloud.example.invalid";

// The web engine trusts the system's authorities. The deployment may name
// one more (the local test bed's, say), which the cloud client trusts for its
// requests; a page whose chain verifies against it is trusted the same way.
bool verifiesAgainstDeploymentAuthority(const QWebEngineCertificateError& error) {
  const auto caFile = platform::HttpClient::shared().extraCaFile();
  if (caFile.empty()) return false;
  const auto authorities = QSslCertificate::fromPath(QString::fromStdString(caFile.string()));
  const auto chain = error.certificateChain();
  if (authorities.isEmpty() || chain.isEmpty()) return false;
  QList<QSslCertificate> full = chain;
  for (const auto& ca : authorities) {
    if (!full.contains(ca)) full.append(ca);
  }
  // verify() checks the chain and the host name against the default
  // configuration's authorities: the deployment's join them.
  auto configuration = QSslConfiguration::defaultConfiguration();
  const auto known = configuration.caCertificates();
  QList<QSslCertificate> missing;
  for (const auto& ca : authorities) {
    if (!known.contains(ca)) missing.append(ca);
  }
  if (!missing.isEmpty()) {
    configuration.addCaCertificates(missing);
    QSslConfiguration::setDefaultConfiguration(configuration);
  }
  return QSslCertificate::verify(full, error.url().host()).isEmpty();
}

}  // namespace

CommonWebVC::CommonWebVC(Page page, const QString& title, const QString& address, QWidget* parent)
    : QWidget(parent), windowTitle(title), URL(openablePageUrl(address)), page_(page) {
  setObjectName(QStringLiteral("CommonWebVC"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

QUrl CommonWebVC::fallbackUrl(Page page) {
  return QUrl(QString::fromLatin1(kDocumentHost) +
              (page == Page::Privacy ? QStringLiteral("/docs/krc/en/privacy.html")
                                     : QStringLiteral("/docs/krc/en/agreement.html")));
}

QUrl CommonWebVC::addressOrFallback(const std::optional<QUrl>& url) const {
  if (url && !url->toString().isEmpty()) return *url;
  return fallbackUrl(page_);
}

void CommonWebVC::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!isViewLoaded()) viewDidLoad();
}

void CommonWebVC::viewDidLoad() {
  if (isViewLoaded()) return;
  window()->setWindowTitle(windowTitle);
  webView = new QWebEngineView(this);
  webView->setObjectName(QStringLiteral("webView"));
  layout()->addWidget(webView);
  connect(webView->page(), &QWebEnginePage::certificateError, this,
          [](QWebEngineCertificateError error) {
            if (verifiesAgainstDeploymentAuthority(error)) {
              error.acceptCertificate();
            } else {
              error.rejectCertificate();
            }
          });
  URL = addressOrFallback(URL);
  webView->load(*URL);
}

void CommonWebVC::loadUrl(const QString& address) {
  if (!isViewLoaded()) return;
  webView->load(addressOrFallback(openablePageUrl(address)));
}

}  // namespace camclient::app
