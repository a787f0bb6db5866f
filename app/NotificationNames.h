// Names of the in-process notifications (platform::NotificationCenter) that
// the application's windows post and observe.
#pragma once

namespace camclient::app {

// Escape pressed in a base table; the main window leaves full screen on it.
inline constexpr char kEscKeyDownNotificationName[] = "kEscKeyDownNotificationName";

// Any thread, no object. The live player took a snapshot; the side tab
// shakes its local-files button to show where the picture went.
inline constexpr char kShowSnapAnimationNotificationName[] = "kShowSnapAnimationNotificationName";

}  // namespace camclient::app
