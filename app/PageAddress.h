// Which page addresses the client opens, in its web windows or in the
// system browser: https ones, and http ones only on this machine's loopback
// (the local test bed serves its pages so). Anything else (other schemes,
// addresses without a host, plain http to another host) is refused.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace camclient::app {

std::optional<QUrl> openablePageUrl(const QString& address);

}  // namespace camclient::app
