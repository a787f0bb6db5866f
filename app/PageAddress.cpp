/*
 * Parses an address strictly and returns it only when its scheme and host pass; the caller gets
 * nullopt otherwise.
 */
#include "app/PageAddress.h"

#include <QHostAddress>

namespace camclient::app {
namespace {

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  // QHostAddress parses literal addresses without a name lookup, so any other host name gives a
  // null address and counts as not loopback.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

std::optional<QUrl> openablePageUrl(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return url;
  if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) return url;
  return std::nullopt;
}

}  // namespace camclient::app
