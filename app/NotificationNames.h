// Names of the in-process notifications (platform::NotificationCenter) that
// the application's windows post and observe.
#pragma once

namespace camclient::app {

// Escape pressed in a base table or the main window (no object); the main
// window leaves full screen on it.
inline constexpr char kEscKeyDownNotificationName[] = "kEscKeyDownNotificationName";
// The token refresh found the account signed in on another device; object:
// the cloud's message (text). The main window signs the user out.
inline constexpr char kAccountLoginOtherDeviceNotificationName[] =
    "kAccountLoginOtherDeviceNotificationName";

}  // namespace camclient::app
