// Names of the in-process notifications that the application shell posts.
#pragma once

namespace camclient::app {

// Object: the cloud's message (text). The token refresh found the account
// signed in on another device; the main window signs the user out.
inline constexpr const char* kAccountLoginOtherDeviceNotificationName = "kAccountLoginOtherDeviceNotificationName";
// No object. Escape pressed where no control took it.
inline constexpr const char* kEscKeyDownNotificationName = "kEscKeyDownNotificationName";

}  // namespace camclient::app
