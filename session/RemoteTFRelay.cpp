/*
 * Carries several local TCP clients over one packet channel to the camera, with a client's socket
 * number as its identity in each relay head. The read thread accepts clients and sends their bytes
 * out behind such a head; the write thread splits the incoming stream into packets, queues each in
 * the slot whose socket it names and sends the data on. The slots are shared under slotMutex_, and
 * either thread can end both by clearing running_. A closed socket is shut down but kept open,
 * parked in its slot, so that its number is not given to a new client while late packets may still
 * name it.
 */
#include "session/RemoteTFRelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/log.h"
#include "sdk/device/APP_API.h"
#include "sdk/tz/TZ_BlockHead.h"
#include "session/CameraInfoBridge.h"
#include "session/KRConnectionManager.h"

namespace camclient::session {
namespace {

constexpr std::string_view kTag = "tfrelay";
constexpr int kBacklog = 6;
// What one read of a client carries: the receive buffer less the relay head.
constexpr std::size_t kClientReadSize = kRelayBufferSize - kRelayHeadSize;
constexpr auto kIdleRest = std::chrono::milliseconds(40);
constexpr int kReadWaitMs = 1001;

// Results of the raw channel that say the P2P session is gone.
bool sessionGone(int rc) {
  // Any other result, negative ones included, leaves the relay running; readLoop then closes just
  // the client concerned.
  switch (rc) {
    case -14:
    case -13:
    case -12:
    case -11:
    case -8:
    case -5:
    case -4:
    case APP_ERR_NO_SUCH_DEVICE:
      return true;
    default:
      return false;
  }
}

// Packets can start at any offset in the buffer, so the value is copied rather than read through a
// possibly misaligned pointer.
uint32_t readU32(const uint8_t* at) {
  uint32_t v = 0;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

// Fields are stored in the machine's byte order and the bytes between them stay zero. routeHeld
// reads the client number of incoming packets from the same offset, 4.
std::array<uint8_t, kRelayHeadSize> makeRelayHead(uint32_t session, int32_t client, uint16_t port) {
  std::array<uint8_t, kRelayHeadSize> head{};
  std::memcpy(head.data(), &session, 4);
  std::memcpy(head.data() + 4, &client, 4);
  std::memcpy(head.data() + 12, &port, 2);
  return head;
}

// Returns the size of the first packet, head included, once it is held whole. Otherwise -3 means
// the head is incomplete, -2 that the body is, and -1 that the head gives a zero length.
int separateAPPTPack(std::span<const uint8_t> held) {
  if (held.size() < APPT_HEAD_SIZE) return -3;
  const uint32_t length = apptHeadLength(readU32(held.data()));
  if (length == 0) {
    platform::log::warning(kTag, " separateAPPTPack] nNEED_RECV_SIZE=", length);
    return -1;
  }
  const std::size_t size = APPT_HEAD_SIZE + static_cast<std::size_t>(length);
  if (held.size() < size) return -2;
  return static_cast<int>(size);
}

RemoteTFRelay::RemoteTFRelay(const std::string& cameraId)
    : pdev_id_(CameraInfoBridge::sessionDeviceId(cameraId)),
      currentDID_(cameraId),
      receive_(kRelayQueueSize) {
  std::string error;
  auto listener = listenOnLoopback(kBacklog, &error);
  if (!listener) {
    platform::log::error(kTag, error);
    // running_ stays false and no thread exists, so relay_disconnect has nothing to join or switch
    // off.
    return;
  }
  listener_ = std::move(listener->socket);
  localPort_ = listener->port;
  // The queues and running_ are set before the threads start: both loops test the flag on entry,
  // and routeHeld copies into the queues without growing them.
  for (Slot& slot : slots_) slot.queue.resize(kRelayQueueSize);
  running_.store(true);
  readThread_ = std::thread([this] { readLoop(); });
  writeThread_ = std::thread([this] { writeLoop(); });
  const int rc =
      KRConnectionManager::shareInstance().connectionManager().remoteTFCardToggleWithCameraID(
          cameraId, true);
  platform::log::info(kTag, "SD-card relay of ", cameraId, " on port ", localPort_, ": ", rc);
}

RemoteTFRelay::~RemoteTFRelay() { relay_disconnect(); }

void RemoteTFRelay::relay_disconnect() {
  const bool wasRunning = running_.exchange(false);
  wake_.signal();
  if (readThread_.joinable()) readThread_.join();
  if (writeThread_.joinable()) writeThread_.join();
  // The loops may have cleared running_ themselves when the session went, so a listener still open
  // also marks a relay not yet shut down. After it is closed, a repeated call skips the
  // switch-off.
  if (wasRunning || listener_.valid()) {
    KRConnectionManager::shareInstance().connectionManager().remoteTFCardToggleWithCameraID(
        currentDID_, false);
  }
  listener_.reset();
  std::lock_guard lock(slotMutex_);
  // With both threads joined no late packet can be matched any more, so the parked sockets are
  // really closed.
  for (Slot& slot : slots_) {
    closeSlotDelayed(slot);
    if (slot.parked >= 0) ::close(slot.parked);
    slot.parked = -1;
  }
}

// The caller holds slotMutex_. On a slot without a socket this only empties the queue, so repeated
// calls do no harm.
void RemoteTFRelay::closeSlotDelayed(Slot& slot) {
  if (slot.socket >= 0) {
    ::shutdown(slot.socket, SHUT_RDWR);
    // One parked socket per slot: an older one is closed now.
    if (slot.parked >= 0) ::close(slot.parked);
    slot.parked = slot.socket;
    slot.socket = -1;
  }
  slot.queued = 0;
  slot.sentOfFront = 0;
}

// Called without slotMutex_ held, so a slow send does not hold up the write thread.
void RemoteTFRelay::sendHeadOnly(int client, uint8_t type) {
  const auto head = makeRelayHead(sessionNumber_.load(), client, static_cast<uint16_t>(localPort_));
  const int rc = APPT_send(pdev_id_.c_str(), head.data(), static_cast<int>(head.size()), type);
  if (rc < 0) platform::log::warning(kTag, "APPT_send(type ", static_cast<int>(type), ")=", rc);
}

void RemoteTFRelay::readLoop() {
  std::vector<uint8_t> buffer(kRelayBufferSize);
  while (running_.load()) {
    // Rebuilt each round because slots come and go. slotOf[k] belongs to fds[k + 2]: with slots 0
    // and 3 in use, fds[2] is slot 0 and fds[3] is slot 3.
    std::vector<pollfd> fds;
    std::vector<int> slotOf;
    fds.push_back({wake_.fd(), POLLIN, 0});
    fds.push_back({listener_.get(), POLLIN, 0});
    {
      std::lock_guard lock(slotMutex_);
      for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].socket < 0) continue;
        fds.push_back({slots_[i].socket, POLLIN, 0});
        slotOf.push_back(i);
      }
    }
    const int ready = ::poll(fds.data(), fds.size(), kReadWaitMs);
    if (ready < 0) {
      // The pause keeps a lasting poll error from turning into a busy loop.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (fds[0].revents != 0) wake_.drain();
    for (std::size_t k = 0; k < slotOf.size(); ++k) {
      if (fds[k + 2].revents == 0) continue;
      const int i = slotOf[k];
      int fd;
      {
        std::lock_guard lock(slotMutex_);
        fd = slots_[i].socket;
      }
      if (fd != fds[k + 2].fd) continue;  // closed meanwhile by the camera
      // Reads behind room left for the relay head, so head and data leave as one packet without
      // moving the data.
      const ssize_t n = ::recv(fd, buffer.data() + kRelayHeadSize, kClientReadSize, 0);
      if (n > 0) {
        const auto head =
            makeRelayHead(sessionNumber_.load(), fd, static_cast<uint16_t>(localPort_));
        std::memcpy(buffer.data(), head.data(), head.size());
        const int rc = APPT_send(pdev_id_.c_str(), buffer.data(),
                                 static_cast<int>(n + kRelayHeadSize), kRelayData);
        if (rc < 0) {
          // The bytes cannot reach the camera: the client is closed rather
          // than left believing they did.
          platform::log::warning(kTag, "APPT_send(data)=", rc, "; client ", fd, " closed");
          std::lock_guard lock(slotMutex_);
          // The lock was not held during the send, so the write thread may have closed this socket
          // already; the slot is closed only if it still holds it.
          if (slots_[i].socket == fd) closeSlotDelayed(slots_[i]);
          if (sessionGone(rc)) running_.store(false);
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        platform::log::info(kTag, "Thread_read] fd_closeRlySocket(skt=", fd, ")");
        sendHeadOnly(fd, kRelayClose);
        std::lock_guard lock(slotMutex_);
        if (slots_[i].socket == fd) closeSlotDelayed(slots_[i]);
      }
    }
    if (fds[1].revents != 0) acceptClient();
  }
  // The relay has stopped (or the session is gone): its clients hear so.
  std::lock_guard lock(slotMutex_);
  for (Slot& slot : slots_) closeSlotDelayed(slot);
}

void RemoteTFRelay::acceptClient() {
  UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!client.valid()) return;
  // One number serves the whole relay, so heads sent for older clients carry the new value from
  // here on too.
  sessionNumber_.store(monotonicMilliseconds32());
  const int fd = client.get();
  {
    std::lock_guard lock(slotMutex_);
    // Every slot of this relay is searched, from the one after the last
    // taken, so slots are reused in turn and a parked socket number rests
    // as long as possible before it can come back.
    int found = -1;
    // Wraps round the array: with nextSlot_ at kSlots - 1, the last slot is tried first and then
    // slot 0.
    for (int step = 0; step < kSlots && found < 0; ++step) {
      const int k = (nextSlot_ + step) % kSlots;
      if (slots_[k].socket < 0) found = k;
    }
    if (found < 0) {
      stats_.refusedClients.fetch_add(1);
      platform::log::warning(kTag, "no free slot; client refused");
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    nextSlot_ = (found + 1) % kSlots;
    Slot& slot = slots_[found];
    // The new client was accepted while this parked socket was still open, so it cannot have been
    // given the same number.
    if (slot.parked >= 0) ::close(slot.parked);
    slot.parked = -1;
    slot.queued = 0;
    slot.sentOfFront = 0;
    // Ownership passes from the UniqueFd to the slot; on the refusal path above the UniqueFd
    // closes the socket itself.
    slot.socket = client.release();
  }
  // Sent once the slot is filled, so an answer naming this socket finds it. The client's data is
  // first read in a later round of this same thread, so the camera gets the open before any data.
  sendHeadOnly(fd, kRelayOpen);
}

void RemoteTFRelay::writeLoop() {
  platform::log::info(kTag, "Thread_write is going...");
  while (running_.load()) {
    bool busy = false;
    // Reading from the camera waits while a queue has no room for what is held.
    const bool routed = routeHeld();
    if (routed && held_ < receive_.size()) {
      // Called without a buffer, its positive result is taken as the number of bytes waiting.
      const int waiting = APPT_recv(pdev_id_.c_str(), nullptr, nullptr, 0, nullptr);
      if (sessionGone(waiting)) {
        platform::log::warning(kTag, "p2p connection is break. nP2PBreak=", waiting);
        break;
      }
      if (waiting > 0) {
        // Held bytes move to the start before each read, so an incomplete
        // packet always has the room to complete behind it.
        if (readPos_ > 0) {
          std::memmove(receive_.data(), receive_.data() + readPos_, held_);
          readPos_ = 0;
        }
        const std::size_t room = receive_.size() - readPos_ - held_;
        int length =
            static_cast<int>(std::min<std::size_t>(room, static_cast<std::size_t>(waiting)));
        if (length > 0) {
          const int rc =
              APPT_recv(pdev_id_.c_str(), receive_.data() + readPos_ + held_, &length, 0, nullptr);
          // length is passed in as the room offered and read back as the bytes received, which
          // count as held even if the result is an error.
          if (length > 0) {
            held_ += static_cast<std::size_t>(length);
            busy = true;
          }
          if (sessionGone(rc)) {
            platform::log::warning(kTag, "p2p connection is break. nP2PBreak=", rc);
            break;
          }
        }
        // Routed at once so that deliver() can send it in this pass. A full queue is met again by
        // the call at the top of the loop.
        routeHeld();
      }
    }
    if (deliver()) busy = true;
    if (!busy) waitForWritableClients();
  }
  // Reached also when the session breaks: clearing the flag and signalling gets the read thread
  // out of poll() to close the clients.
  running_.store(false);
  wake_.signal();
}

// Returns false only when a complete packet finds too little room in its client's queue; an
// incomplete packet still returns true, so that reading goes on.
bool RemoteTFRelay::routeHeld() {
  while (held_ > 0) {
    uint8_t* at = receive_.data() + readPos_;
    // Discards the rest of a refused packet across reads: with 1000 bytes to skip and 600 held,
    // all 600 go and 400 remain for the next call.
    if (skipping_ > 0) {
      const std::size_t n = std::min(skipping_, held_);
      skipping_ -= n;
      readPos_ += n;
      held_ -= n;
      continue;
    }
    const int size = separateAPPTPack({at, held_});
    if (size == -3) break;
    if (size == -1) {
      // A zero length carries nothing: its head is dropped so the split goes on.
      stats_.malformedPackets.fetch_add(1);
      readPos_ += APPT_HEAD_SIZE;
      held_ -= APPT_HEAD_SIZE;
      continue;
    }
    const uint32_t length = apptHeadLength(readU32(at));
    const std::size_t packet = APPT_HEAD_SIZE + length;
    // Tested before the incomplete case below, because such a packet would otherwise be waited for
    // without end.
    if (packet > kRelayQueueSize) {
      // It can never fit a queue (nor the receive buffer): the client it
      // names is closed and the packet's bytes discarded as they come.
      if (held_ < APPT_HEAD_SIZE + 8) break;
      int32_t client = 0;
      std::memcpy(&client, at + APPT_HEAD_SIZE + 4, 4);
      stats_.oversizePackets.fetch_add(1);
      platform::log::warning(kTag, "packet of ", length, " bytes for client ", client, " refused");
      {
        std::lock_guard lock(slotMutex_);
        for (Slot& slot : slots_) {
          // Free slots hold a negative socket, so a negative client number must not be compared
          // with them.
          if (slot.socket == client && client >= 0) closeSlotDelayed(slot);
        }
      }
      // Counts the head as well, since readPos_ has not moved past it.
      skipping_ = packet;
      continue;
    }
    if (size == -2) break;
    // Drops packets too short for a relay head; deliver() subtracts that size from the packet's,
    // and the unsigned result would wrap.
    if (length < kRelayHeadSize) {
      stats_.malformedPackets.fetch_add(1);
    } else {
      int32_t client = 0;
      std::memcpy(&client, at + APPT_HEAD_SIZE + 4, 4);
      std::lock_guard lock(slotMutex_);
      Slot* target = nullptr;
      for (Slot& slot : slots_) {
        if (client >= 0 && slot.socket == client) target = &slot;
      }
      if (target == nullptr) {
        stats_.unroutedPackets.fetch_add(1);
      } else {
        // The packet stays held and is tried again later. Those behind it wait too, including
        // other clients', which keeps the stream in order.
        if (target->queue.size() - target->queued < packet) return false;  // waits for room
        std::memcpy(target->queue.data() + target->queued, at, packet);
        target->queued += packet;
      }
    }
    readPos_ += packet;
    held_ -= packet;
  }
  if (held_ == 0) readPos_ = 0;
  return true;
}

bool RemoteTFRelay::deliver() {
  bool any = false;
  std::lock_guard lock(slotMutex_);
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    // routeHeld queues whole packets only, so a head at the front means that its body is there
    // too.
    while (slot.socket >= 0 && slot.queued >= APPT_HEAD_SIZE) {
      const uint32_t head = readU32(slot.queue.data());
      const std::size_t packet = APPT_HEAD_SIZE + apptHeadLength(head);
      const uint8_t type = apptHeadType(head);
      bool consumed = true;
      if (type == kRelayData) {
        const uint8_t* data = slot.queue.data() + APPT_HEAD_SIZE + kRelayHeadSize;
        const std::size_t dataLength = packet - APPT_HEAD_SIZE - kRelayHeadSize;
        // sentOfFront lasts between calls: if the socket takes 600 of 1000 bytes, the next call
        // starts at byte 600. A packet with no data skips the loop and is removed.
        while (slot.sentOfFront < dataLength) {
          const ssize_t n = ::send(slot.socket, data + slot.sentOfFront,
                                   dataLength - slot.sentOfFront, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) {
            slot.sentOfFront += static_cast<std::size_t>(n);
            any = true;
            continue;
          }
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            consumed = false;  // the client is slow: the rest waits in its queue
          } else {
            platform::log::info(kTag, "client ", slot.socket, " gone while sending");
            closeSlotDelayed(slot);
          }
          break;
        }
      } else if (type == kRelayClose) {
        platform::log::info(kTag, " Thread_write] i=", i, " fd_closeRlySocket(fd=", slot.socket,
                            ")");
        // The close takes its turn in the queue, so data queued before it has already been handed
        // to the socket.
        closeSlotDelayed(slot);
        any = true;
        break;
      }
      // Closing the slot set queued to 0, so going on would make queued - packet wrap in the move
      // below.
      if (!consumed || slot.socket < 0) break;
      // With 500 bytes queued and a front packet of 200, the other 300 move to the start, where
      // the next head is expected.
      std::memmove(slot.queue.data(), slot.queue.data() + packet, slot.queued - packet);
      slot.queued -= packet;
      slot.sentOfFront = 0;
    }
  }
  return any;
}

void RemoteTFRelay::waitForWritableClients() {
  // Rests up to 40 ms, waking early when a client with queued data can take more.
  std::vector<pollfd> fds;
  {
    std::lock_guard lock(slotMutex_);
    for (const Slot& slot : slots_) {
      if (slot.socket >= 0 && slot.queued > 0) fds.push_back({slot.socket, POLLOUT, 0});
    }
  }
  // No client has data queued, so there is nothing to poll. The camera's channel is not watched
  // here, and its new bytes may wait out this rest.
  if (fds.empty()) {
    std::this_thread::sleep_for(kIdleRest);
    return;
  }
  ::poll(fds.data(), fds.size(), static_cast<int>(kIdleRest.count()));
}

}  // namespace camclient::session
