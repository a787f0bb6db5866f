#pragma once
// The simulated camera on the network: it listens as its device through the
// P2P library, serves each client that connects with a CameraService over
// the session's channels, and listens again when the client is gone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "testbed/camera-sim/CameraService.h"
#include "testbed/camera-sim/MediaTracks.h"

struct CameraMedia {
  std::map<int, camsim::VideoTrack> videos;
  std::optional<camsim::AudioTrack> audio;
};

struct CameraSetup {
  std::string did;
  std::string servers;
  camsim::CameraConfig config;
  uint32_t listenTimeoutSec = 600;
  std::string talkWav;        // where the talk sound goes, decoded; none when empty
  std::string blocksFile;     // where the data of channel-0 blocks of type 0 goes; none when empty
  bool blockSummary = false;  // events of long blocks tell the length instead of the bytes
  int probePort = 0;          // the port the LAN probe is served on; none when 0
};

// Runs until SIGINT or SIGTERM (or a listen that cannot go on): 0, or 1
// when the listen failed for good. The library must be initialised and the
// device's servers registered.
int runCamera(const CameraSetup& setup, const CameraMedia& media);
