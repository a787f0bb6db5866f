// The update address of the start-up answer comes from the network: only a
// well-formed https address with a host is opened in the browser.
#pragma once

#include <QUrl>
#include <optional>
#include <string_view>

namespace camclient::home {

std::optional<QUrl> safeUpdateUrl(std::string_view text);

}  // namespace camclient::home
