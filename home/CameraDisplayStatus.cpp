/*
 * Turns what is known of a camera into one display code, and a code into the colour and text key
 * of its badge. Both steps work on their arguments alone: the caller passes in the previous code
 * and stores the result. The cloud's state is weighed first, and the connection's status counts
 * only while the cloud reports the camera online.
 */
#include "home/CameraDisplayStatus.h"

#include "app/NSColorHex.h"
#include "session/CameraConnectionModel.h"

namespace camclient::home {

namespace {

std::uint64_t fromConnection(int connectionStatus, std::uint64_t current) {
  switch (connectionStatus) {
    case session::CameraConnectionStatusConnected:
      return kDisplayOnline;
    case session::CameraConnectionStatusConnecting:
      return kDisplayConnectingInProgress;
    case session::CameraConnectionStatusFailed:
    case session::CameraConnectionStatusOffline:
    case session::CameraConnectionStatusDisconnected:
      return kDisplayOffline;
    case session::CameraConnectionStatusNotConnected:
      return kDisplayConnecting;
    default:
      return current;  // no record yet: nothing new is known
  }
}

}  // namespace

std::uint64_t deriveDisplayStatus(const DisplayStatusInputs& in, std::uint64_t current) {
  if (!in.hasCameraConfiguration) return kDisplayConnecting;
  if (in.cloudOnlineState == kCloudOffline) return kDisplayOffline;
  if (in.cloudOnlineState == kCloudUpgrading) return kDisplayUpgrading;
  // A cloud state not handled above or below, such as hibernating (8), leaves the current code
  // standing.
  std::uint64_t status = current;
  if (in.cloudOnlineState == kCloudOnline) status = fromConnection(in.connectionStatus, current);
  // Comes last so that it overrides even an online result: cloud state 2, a connected camera and a
  // withdrawn share give 6. With cloud state 1 the function has already returned 2.
  if (in.isShareDevice && !in.isShareValid) status = kDisplayDeleted;
  return status;
}

std::optional<DisplayStatusLook> displayStatusLook(std::uint64_t code) {
  switch (code) {
    case kDisplayOnline:
      return DisplayStatusLook{app::HouseColor::kAccent, "home_online"};
    case kDisplayOffline:
      return DisplayStatusLook{app::HouseColor::kInactive, "home_offline"};
    case kDisplaySwitchedOff:
      return DisplayStatusLook{0x61727A, "set_off"};
    case kDisplayUpgrading:
      return DisplayStatusLook{0xFBB507, "set_upgrading"};
    case kDisplayConnecting:
      return DisplayStatusLook{app::HouseColor::kInactive, "home_connecting"};
    case kDisplayDeleted:
      return DisplayStatusLook{app::HouseColor::kInactive, "common_deleted"};
    case kDisplayConnectingInProgress:
      return DisplayStatusLook{0xFFB74D, "home_connecting"};
    default:
      return std::nullopt;
  }
}

}  // namespace camclient::home
