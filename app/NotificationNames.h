// Names of the in-process notifications (platform::NotificationCenter) that
// the application's windows post and observe.
#pragma once

namespace camclient::app {

// Escape pressed in a base table; the main window leaves full screen on it.
inline constexpr char kEscKeyDownNotificationName[] = "kEscKeyDownNotificationName";

}  // namespace camclient::app
