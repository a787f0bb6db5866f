#include "home/HomeCounts.h"

#include "app/LocalizedStrings.h"

namespace camclient::home {

QString deviceCountValue(const std::optional<std::size_t>& count) {
  if (!count) return QStringLiteral("0 device");
  return QStringLiteral("%1 %2").arg(*count).arg(app::localizedString("home_devices"));
}

QString groupCountValue(const std::optional<std::size_t>& count) {
  if (!count) return QStringLiteral("0 Group");
  return QStringLiteral("%1 %2").arg(*count).arg(
      app::localizedString(*count > 1 ? "quadScreen_groups" : "quadScreen_group"));
}

}  // namespace camclient::home
