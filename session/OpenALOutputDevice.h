// The process's one OpenAL output: the default device and its context, made
// current once. OpenAL's current context is process-wide, so every player
// shares this device and owns only its own source; several players (the
// tiles of a grid) then play side by side.
#pragma once

#include <memory>

namespace camclient::session {

class OpenALOutputDevice {
 public:
  // The shared output, opened on first use and closed when the last holder
  // lets go. Never null; check isOpen() (no sound card gives no device).
  static std::shared_ptr<OpenALOutputDevice> acquire();

  ~OpenALOutputDevice();
  OpenALOutputDevice(const OpenALOutputDevice&) = delete;
  OpenALOutputDevice& operator=(const OpenALOutputDevice&) = delete;

  bool isOpen() const { return context_ != nullptr; }

  // How many times a device has been opened in this process (for checks that
  // players share one device).
  static int openCount();

 private:
  OpenALOutputDevice();

  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
};

}  // namespace camclient::session
