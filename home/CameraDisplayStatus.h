// The display status of a camera row and its badge look: one small code
// derived from the cloud's online state, the connection state of the camera
// and whether a share to this account still holds. Shared by the camera list
// and the multi-screen tiles.
#pragma once

#include <cstdint>
#include <optional>

namespace camclient::home {

// Display status codes (0: not decided yet).
enum DisplayStatus : std::uint64_t {
  kDisplayUndecided = 0,
  kDisplayOnline = 1,
  kDisplayOffline = 2,
  kDisplaySwitchedOff = 3,
  kDisplayUpgrading = 4,
  kDisplayConnecting = 5,           // no camera configuration yet, or not yet connected
  kDisplayDeleted = 6,              // the share to this account was withdrawn
  kDisplayConnectingInProgress = 7  // a connection is under way
};

// The cloud's online states of a camera.
enum CloudOnlineState : std::int64_t {
  kCloudOffline = 1,
  kCloudOnline = 2,
  kCloudUpgrading = 4,
  kCloudHibernating = 8,
};

// What the derivation reads about one camera.
struct DisplayStatusInputs {
  bool hasCameraConfiguration = false;
  std::int64_t cloudOnlineState = kCloudOffline;
  int connectionStatus = 0;  // the connection record's status, 0 without a record
  bool isShareDevice = false;
  bool isShareValid = true;
};

// The display status for these inputs; `current` is kept where nothing
// decides a new one (an online camera without a connection record, a
// hibernating camera). A connection that failed (3) or found the camera
// offline (4) shows offline, one not yet started (5) shows connecting, so a
// row never keeps the badge of an earlier state.
std::uint64_t deriveDisplayStatus(const DisplayStatusInputs& inputs, std::uint64_t current);

// The badge of a code: colour 0xRRGGBB and the string-table key of its text.
struct DisplayStatusLook {
  std::uint32_t rgb = 0;
  const char* textKey = "";
};
// Nothing for codes outside 1 to 7.
std::optional<DisplayStatusLook> displayStatusLook(std::uint64_t code);

}  // namespace camclient::home
