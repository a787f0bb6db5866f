/*
 * Carries bytes between one local TCP client and the camera. A single thread polls the wake event,
 * the listener and the client, and passes what the client writes to APP_send; the other direction
 * runs on the caller's thread in sendRtspDataWithData. Both sides use client_, so its descriptor
 * is read and replaced under clientMutex_. The listener exists before the thread starts and is
 * closed only after the thread has been joined.
 */
#include "session/RelayLocal.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "platform/log.h"
#include "sdk/device/APP_API.h"
#include "session/KRConnectionManager.h"

namespace camclient::session {
namespace {

constexpr std::string_view kTag = "relaylocal";
constexpr int kBacklog = 16;
constexpr std::size_t kReadSize = 262144;
constexpr int kReadWaitMs = 1000;
// How long a send to the local client may wait for it to take bytes.
constexpr int kSendWaitMs = 10000;

}  // namespace

std::unique_ptr<RelayLocal> RelayLocal::initWithCameraID(const std::string& cameraId) {
  std::unique_ptr<RelayLocal> relay(new RelayLocal(cameraId));
  if (!relay->start()) return nullptr;
  relay->addCallBackProcessData();
  return relay;
}

RelayLocal::RelayLocal(const std::string& cameraId) : pdev_id_(cameraId) {}

// The thread is stopped before the observers are removed. The token is null when start() failed,
// as registration comes after it.
RelayLocal::~RelayLocal() {
  relay_disconnect();
  if (observerToken_) {
    auto& manager = KRConnectionManager::shareInstance();
    manager.removeObserverMsg(observerToken_);
    manager.removeAVObserver(observerToken_);
  }
}

bool RelayLocal::start() {
  std::string error;
  auto listener = listenOnLoopback(kBacklog, &error);
  if (!listener) {
    platform::log::error(kTag, "bind socket failed: ", error);
    return false;
  }
  listener_ = std::move(listener->socket);
  localPort_ = listener->port;
  platform::log::info(kTag, "server_fd:", listener_.get());
  running_.store(true);
  thread_ = std::thread([this] { pthread_read(); });
  return true;
}

void RelayLocal::addCallBackProcessData() {
  if (isAddCallBack_) return;
  isAddCallBack_ = true;
  // The int only gives the token an address of its own; the same token is handed back in the
  // destructor to remove both observers.
  observerToken_ = std::make_shared<int>(0);
  auto& manager = KRConnectionManager::shareInstance();
  manager.addMsgObserver(observerToken_, [](const char*, uint32_t, const uint8_t*, uint32_t,
                                            const char*, uint32_t) {});
  manager.addAVObserver(observerToken_, [](const char*, const uint8_t*, uint32_t) {});
}

bool RelayLocal::hasClient() const {
  std::lock_guard lock(clientMutex_);
  return client_.valid();
}

// An empty descriptor closes the present client without a successor, as after a failed APP_send.
void RelayLocal::replaceClient(UniqueFd client) {
  std::lock_guard lock(clientMutex_);
  // The older client is no longer served: it is told by closing it.
  if (client_.valid()) ::shutdown(client_.get(), SHUT_RDWR);
  client_ = std::move(client);
}

void RelayLocal::pthread_read() {
  platform::log::info(kTag, "pthread_read");
  std::vector<uint8_t> buffer(kReadSize);
  while (running_.load()) {
    int clientFd;
    {
      // Copied under the lock because sendRtspDataWithData may close the client from another
      // thread.
      std::lock_guard lock(clientMutex_);
      clientFd = client_.get();
    }
    pollfd fds[3] = {{wake_.fd(), POLLIN, 0}, {listener_.get(), POLLIN, 0}, {clientFd, POLLIN, 0}};
    // The client comes last in the array so that a count of 2 leaves it out when there is none.
    // The timeout also bounds how long a cleared running_ can go unnoticed.
    const int ready = ::poll(fds, clientFd >= 0 ? 3 : 2, kReadWaitMs);
    if (ready <= 0) continue;
    if (fds[0].revents != 0) wake_.drain();
    // The client is served before the listener, so bytes read from it in this round reach the
    // camera ahead of the marker for its successor.
    if (clientFd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::recv(clientFd, buffer.data(), buffer.size(), 0);
      if (n > 0) {
        const int rc = APP_send(pdev_id_.c_str(), nullptr, 0, buffer.data(), static_cast<int>(n),
                                APP_MODE_BLOCK_0);
        if (rc < 0) {
          platform::log::warning(kTag, "APP_send(data)=", rc, "; client closed");
          replaceClient(UniqueFd());
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        std::lock_guard lock(clientMutex_);
        // The comparison leaves client_ alone if a failed send has already closed it.
        if (client_.get() == clientFd) client_.reset();
      }
    }
    if (fds[1].revents != 0) {
      UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!client.valid()) continue;
      // clientSeen_ is never cleared, so each client after the first is announced by the marker,
      // even when the earlier one has already left.
      if (clientSeen_) {
        platform::log::info(kTag, "send magic header oper_code: ", 1);
        auto marker = kRelayMarker;
        APP_send(pdev_id_.c_str(), nullptr, 0, marker.data(), static_cast<int>(marker.size()),
                 APP_MODE_BLOCK_1);
      }
      clientSeen_ = true;
      platform::log::info(kTag, "new client fd: ", client.get());
      replaceClient(std::move(client));
    }
  }
  platform::log::info(kTag, "pthread_read exit");
}

bool RelayLocal::sendRtspDataWithData(std::span<const uint8_t> bytes) {
  // Held for the whole send, so two callers cannot mix their bytes and the client cannot be
  // replaced halfway.
  std::lock_guard lock(clientMutex_);
  if (!client_.valid()) return false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(client_.get(), bytes.data() + sent, bytes.size() - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // A partial send resumes where it stopped: if 2000 of 5000 bytes were taken, the next call
      // offers the 3000 from offset 2000.
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd out{client_.get(), POLLOUT, 0};
      // The limit applies to each wait, not to the whole send; a timeout or poll error falls
      // through to the close below.
      if (::poll(&out, 1, kSendWaitMs) > 0) continue;
    }
    // Gone, or not taking bytes for too long: closed rather than fed partly.
    platform::log::warning(kTag, "local client closed after ", sent, " of ", bytes.size(),
                           " bytes");
    ::shutdown(client_.get(), SHUT_RDWR);
    client_.reset();
    return false;
  }
  return true;
}

void RelayLocal::relay_disconnect() {
  // Cleared before the signal so that the woken thread sees it. A second call, such as the
  // destructor's, finds no thread to join. It must not run on the relay's own thread, which cannot
  // join itself.
  running_.store(false);
  wake_.signal();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(clientMutex_);
    client_.reset();
  }
  listener_.reset();
  platform::log::info(kTag, "Relay disconnect exit");
}

}  // namespace camclient::session
