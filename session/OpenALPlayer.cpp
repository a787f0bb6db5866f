/*
 * Feeds PCM blocks to one OpenAL source and holds the caller back while the queue is full. Each
 * block gets its own buffer, which is queued, played, then unqueued and deleted by the reclaim
 * step. One mutex guards the source, the queue count and the format, but it is released between
 * polls so that another thread can stop or clean up during a wait.
 */
#include "session/OpenALPlayer.h"

#include <AL/al.h>

#include <chrono>
#include <thread>

#include "platform/log.h"

namespace camclient::session {
namespace {

constexpr auto kQueuePollInterval = std::chrono::milliseconds(10);

}  // namespace

OpenALPlayer::~OpenALPlayer() { cleanOpenAL(); }

void OpenALPlayer::initOpenALWithParams(int format, int rate) {
  std::lock_guard lock(m_lockPlay);
  m_audioFormat = format;
  m_sampleRate = rate;
  // Later calls change only format and rate, and after clean-up no new source is made.
  if (m_alDevice || m_cleaned) return;
  m_alDevice = OpenALOutputDevice::acquire();
  if (!m_alDevice->isOpen()) return;
  ALuint source = 0;
  // Clears any earlier error, so the check below sees only this call's result.
  alGetError();
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    platform::log::warning("openal", "no audio source could be made");
    return;
  }
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcef(source, AL_GAIN, 1.0f);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  m_alHandle = source;
  m_hasSource = true;
  m_nCountQueBuf = 0;
}

int OpenALPlayer::playAudioWithBuffer(std::span<const std::uint8_t> block) {
  {
    std::lock_guard lock(m_lockPlay);
    if (!m_hasSource || block.empty()) return 0;
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return m_nCountQueBuf;
    alBufferData(buffer, m_audioFormat, block.data(), static_cast<ALsizei>(block.size()),
                 m_sampleRate);
    if (alGetError() != AL_NO_ERROR) {
      // A format or rate OpenAL refuses: the block is not heard.
      alDeleteBuffers(1, &buffer);
      return m_nCountQueBuf;
    }
    ALint state = 0;
    alGetSourcei(m_alHandle, AL_SOURCE_STATE, &state);
    // Playing a stopped source rewinds it to the start of its queue: the
    // blocks it already played must leave the queue first, or they would be
    // heard again after every stop or underrun.
    if (state == AL_STOPPED) reclaimProcessedLocked();
    alSourceQueueBuffers(m_alHandle, 1, &buffer);
    // Covers a source not yet started, stopped or run dry; the state was read before this block
    // was queued.
    if (state != AL_PLAYING) alSourcePlay(m_alHandle);
    ++m_nCountQueBuf;
  }
  int queued = 0;
  {
    std::lock_guard lock(m_lockPlay);
    queued = m_nCountQueBuf;
  }
  // The fourth queued block makes the count 4 and starts the wait. It ends on 1, when a buffer was
  // reclaimed, or on -1, when the source stopped or is gone.
  if (queued >= kQueuedBuffersLimit) {
    while (updateQueueBuffer() == 0) std::this_thread::sleep_for(kQueuePollInterval);
  }
  std::lock_guard lock(m_lockPlay);
  return m_nCountQueBuf;
}

// The caller must hold m_lockPlay. Only buffers the source has finished with can be unqueued, and
// a buffer must leave the queue before it can be deleted.
void OpenALPlayer::reclaimProcessedLocked() {
  ALint processed = 0;
  alGetSourcei(m_alHandle, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(m_alHandle, 1, &buffer);
    alDeleteBuffers(1, &buffer);
    --m_nCountQueBuf;
  }
}

int OpenALPlayer::updateQueueBuffer() {
  std::lock_guard lock(m_lockPlay);
  if (!m_hasSource) return -1;
  ALint state = 0;
  alGetSourcei(m_alHandle, AL_SOURCE_STATE, &state);
  // Leaves the stopped source's buffers queued; the next block or the clean-up reclaims them.
  if (state == AL_STOPPED) return -1;
  const int before = m_nCountQueBuf;
  reclaimProcessedLocked();
  return m_nCountQueBuf < before ? 1 : 0;
}

void OpenALPlayer::stopPlay() {
  std::lock_guard lock(m_lockPlay);
  if (m_hasSource) alSourceStop(m_alHandle);
}

void OpenALPlayer::cleanOpenAL() {
  std::lock_guard lock(m_lockPlay);
  if (m_hasSource) {
    // A stopped source has processed everything it held.
    alSourceStop(m_alHandle);
    reclaimProcessedLocked();
    alDeleteSources(1, &m_alHandle);
    m_hasSource = false;
    m_alHandle = 0;
  }
  m_alDevice.reset();
  // Blocks any later set-up, which the null device pointer alone would allow.
  m_cleaned = true;
}

int OpenALPlayer::audioFormat() const {
  std::lock_guard lock(m_lockPlay);
  return m_audioFormat;
}

int OpenALPlayer::sampleRate() const {
  std::lock_guard lock(m_lockPlay);
  return m_sampleRate;
}

bool OpenALPlayer::hasSource() const {
  std::lock_guard lock(m_lockPlay);
  return m_hasSource;
}

}  // namespace camclient::session
