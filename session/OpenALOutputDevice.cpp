/*
 * Shares one OpenAL device and context among all holders through a weak pointer guarded by a
 * mutex. The first acquire opens them, later ones return the same object, and the last release
 * closes them, so a later acquire opens anew.
 */
#include "session/OpenALOutputDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <mutex>

#include "platform/log.h"

namespace camclient::session {
namespace {

std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

// Weak, so that this slot alone never keeps the device open.
std::weak_ptr<OpenALOutputDevice>& sharedDevice() {
  static std::weak_ptr<OpenALOutputDevice> device;
  return device;
}

std::atomic<int> openings{0};

}  // namespace

std::shared_ptr<OpenALOutputDevice> OpenALOutputDevice::acquire() {
  std::lock_guard lock(sharedMutex());
  if (auto existing = sharedDevice().lock()) return existing;
  std::shared_ptr<OpenALOutputDevice> made(new OpenALOutputDevice());
  sharedDevice() = made;
  return made;
}

int OpenALOutputDevice::openCount() { return openings.load(); }

OpenALOutputDevice::OpenALOutputDevice() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) {
    platform::log::warning("openal", "no audio output device could be opened");
    return;
  }
  ++openings;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    platform::log::warning("openal", "the audio output context could not be made current");
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }
  alSpeedOfSound(1.0f);
  alDopplerVelocity(1.0f);
  alDopplerFactor(1.0f);
  // Set only after every step succeeded; after a failure both stay null and the destructor has
  // nothing to release.
  device_ = device;
  context_ = context;
}

OpenALOutputDevice::~OpenALOutputDevice() {
  if (context_ != nullptr) {
    // The context must stop being current before it is destroyed, and the device can close only
    // once its contexts are gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
  }
  if (device_ != nullptr) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

}  // namespace camclient::session
