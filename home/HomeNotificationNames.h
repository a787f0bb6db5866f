// Names of the in-process notifications that the main window observes and
// that no lower layer defines.
#pragma once

namespace camclient::home {

// No object. The live player saved a cover picture of the current camera.
inline constexpr const char* kCameraPreviewNeedUpdate = "kCameraPreviewNeedUpdate";
// Object: a message text, shown as plain text in the HUD.
inline constexpr const char* kShowHudMsgNotificationName = "kShowHudMsgNotificationName";

}  // namespace camclient::home
