// Names of the notifications that the group editor and the multi-screen view
// post on the default centre.
#pragma once

namespace camclient::multiscreen {

// Object: a message text for the user; the main window shows it as a HUD.
inline constexpr const char* kShowHudMsgNotificationName = "kShowHudMsgNotificationName";
// Object: the id of the group saved or changed, or kquadDeletedNotificationName
// when the multi-screen view removed the group it was showing.
inline constexpr const char* kShouldUpdateQuadTable = "shouldUpdateQuadTable";
inline constexpr const char* kquadDeletedNotificationName = "kquadDeletedNotificationName";
// Object: a camera id; the main window switches to that camera's live view.
inline constexpr const char* kquadGotoCameraDetail = "kquadGotoCameraDetail";

}  // namespace camclient::multiscreen
