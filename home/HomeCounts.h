// The count texts of the main window's list header.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>

namespace camclient::home {

// "0 device" for no list; otherwise the count and the "home_devices" text
// (the same text for one and for many).
QString deviceCountValue(const std::optional<std::size_t>& count);
// "0 Group" for no list; otherwise the count with "quadScreen_groups" when
// there are several, "quadScreen_group" for one or none.
QString groupCountValue(const std::optional<std::size_t>& count);

}  // namespace camclient::home
