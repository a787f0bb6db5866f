// Names of the in-process notifications that the main window observes and
// that no other part defines.
#pragma once

namespace camclient::home {

// Object: a message text, shown as plain text in the HUD.
inline constexpr const char* kShowHudMsgNotificationName = "kShowHudMsgNotificationName";

}  // namespace camclient::home
