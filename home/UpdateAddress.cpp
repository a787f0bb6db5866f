/*
 * Trims and strictly parses UTF-8 text, returning a URL only for https with a host and no user
 * name or password, otherwise nullopt.
 */
#include "home/UpdateAddress.h"

#include <QString>

namespace camclient::home {

std::optional<QUrl> safeUpdateUrl(std::string_view text) {
  const QString trimmed =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
    return std::nullopt;
  if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  return url;
}

}  // namespace camclient::home
