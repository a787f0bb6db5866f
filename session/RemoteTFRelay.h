// The SD-card relay: a TCP listener on 127.0.0.1 whose clients (up to six
// at once) reach the camera's SD-card service over the raw data channel of
// its P2P connection. Each client's bytes go to the camera in type-47
// packets behind a 16-byte relay head naming the client; the camera's
// packets are routed back by that name. A new client is announced with an
// open packet (31), a client that leaves with a close packet (15); a close
// packet from the camera ends that client.
//
// Flow: every slot's queue holds at most one packet of 100 KiB. When a client does not
// read, its queue fills and the relay stops reading from the camera until
// there is room again, so no byte is dropped for a slow client. A packet
// that can never fit a queue is refused: the client it names is closed and
// the packet counted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "session/RelaySockets.h"

namespace camclient::session {

// Relay packet types on the raw channel.
inline constexpr uint8_t kRelayOpen = 31;
inline constexpr uint8_t kRelayData = 47;
inline constexpr uint8_t kRelayClose = 15;
inline constexpr std::size_t kRelayHeadSize = 16;
inline constexpr std::size_t kRelayBufferSize = 100 * 1024;
// A slot queue and the receive buffer hold the largest packet a client read
// makes: a 4-byte raw-channel head and 100 KiB of relay head and data.
inline constexpr std::size_t kRelayQueueSize = kRelayBufferSize + 4;

// The 16-byte relay head: session number, client socket number, zero, local port, zero.
std::array<uint8_t, kRelayHeadSize> makeRelayHead(uint32_t session, int32_t client, uint16_t port);

// The size of the first whole packet (4-byte head + length) in `held`: -3
// with fewer than 4 bytes, -1 for a zero length, -2 while incomplete.
int separateAPPTPack(std::span<const uint8_t> held);

class RemoteTFRelay {
 public:
  static constexpr int kSlots = 6;

  struct Stats {
    std::atomic<uint64_t> refusedClients{0};    // no free slot
    std::atomic<uint64_t> unroutedPackets{0};   // for no client of this relay
    std::atomic<uint64_t> oversizePackets{0};   // larger than a slot's queue
    std::atomic<uint64_t> malformedPackets{0};  // zero length or no relay head
  };

  // initWithCameraID: starts the relay for the camera (a battery camera
  // through its parent) and switches the camera's SD-card relay on.
  explicit RemoteTFRelay(const std::string& cameraId);
  ~RemoteTFRelay();
  RemoteTFRelay(const RemoteTFRelay&) = delete;
  RemoteTFRelay& operator=(const RemoteTFRelay&) = delete;

  // Stops the relay, switches the camera's SD-card relay off and closes
  // every client. Waits for both threads.
  void relay_disconnect();
  bool isStillWorking() const { return running_.load(); }
  const std::string& currentRelayID() const { return currentDID_; }
  int localPort() const { return localPort_; }
  void setLocalPort(int port) { localPort_ = port; }
  const Stats& stats() const { return stats_; }

 private:
  struct Slot {
    int socket = -1;
    int parked = -1;  // shut down, closed when the slot is taken again or the relay stops
    std::vector<uint8_t> queue;  // whole packets from the camera for this client
    std::size_t queued = 0;
    std::size_t sentOfFront = 0;  // bytes of the front packet's data already sent
  };

  void readLoop();
  void writeLoop();
  void acceptClient();
  void readClient(int slot);
  // Shuts the slot's socket down and parks it; the queue is emptied.
  void closeSlotDelayed(Slot& slot);
  void sendHeadOnly(int client, uint8_t type);
  // Routes the whole packets held in the receive buffer; false when a
  // slot's queue is full and routing must wait.
  bool routeHeld();
  // Sends what the queues hold; true when anything went out.
  bool deliver();
  void waitForWritableClients();

  std::string pdev_id_;
  std::string currentDID_;
  int localPort_ = 0;
  UniqueFd listener_;
  WakeEvent wake_;
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> sessionNumber_{0};

  std::mutex slotMutex_;
  std::array<Slot, kSlots> slots_;
  int nextSlot_ = 0;

  // Receive side, written by the write thread only.
  std::vector<uint8_t> receive_;
  std::size_t held_ = 0;
  std::size_t readPos_ = 0;
  std::size_t skipping_ = 0;  // bytes of a refused packet still to discard

  Stats stats_;
  std::thread readThread_;
  std::thread writeThread_;
};

}  // namespace camclient::session
