// Names of the notifications between the main window, the group editor and
// the multi-screen view, posted on the default centre.
#pragma once

// kShowHudMsgNotificationName: a message text the main window shows as a HUD.
#include "home/HomeNotificationNames.h"

namespace camclient::home {

// Object: the id of the group saved or changed, or kquadDeletedNotificationName
// when the multi-screen view removed the group it was showing.
inline constexpr const char* kShouldUpdateQuadTable = "shouldUpdateQuadTable";
inline constexpr const char* kquadDeletedNotificationName = "kquadDeletedNotificationName";
// Object: a camera id; the main window switches to that camera's live view.
inline constexpr const char* kquadGotoCameraDetail = "kquadGotoCameraDetail";
// Object "yes" or "no": the main window pauses or resumes the drawing of every
// multi-screen tile (live resize, full-screen transitions).
inline constexpr const char* kQuadScreenPlayerShouldStopRender =
    "kQuadScreenPlayerShouldStopRender";

}  // namespace camclient::home
