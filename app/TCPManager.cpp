/*
 * Runs one request at a time over a shared socket and reports through stored blocks. The socket
 * calls back into this object as its delegate: a connection runs connectSuccess_, a disconnection
 * with an error runs connectFailed_, and received data is parsed and given to response_. The
 * blocks are not cleared after use, so a later event can run the same one again.
 */
#include "app/TCPManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "platform/log.h"

namespace camclient::app {

namespace {
constexpr const char* kTag = "tcp";
}

TCPManager* TCPManager::Share() {
  static QPointer<TCPManager> shared;
  // The application object owns the manager; QPointer turns null when that owner deletes it, so no
  // dangling pointer is handed out.
  if (!shared) shared = new TCPManager(QCoreApplication::instance());
  return shared;
}

TCPManager::TCPManager(QObject* parent) : QObject(parent), asyncsocket_(this, this) {}

void TCPManager::connectToHost_onPort_success_failed(const std::string& host, uint16_t port,
                                                     ConnectSuccess success, ConnectFailed failed) {
  const auto error = asyncsocket_.connectToHost(host, port);
  connectSuccess_ = std::move(success);
  connectFailed_ = std::move(failed);
  if (error) {
    platform::log::warning(kTag, "connect not started: ", *error);
    // Using this as the context drops the call if the manager is destroyed first. The block is
    // looked up when the timer fires, while the error text is copied because the local one is gone
    // by then.
    QTimer::singleShot(0, this, [this, error = *error] {
      if (connectFailed_) connectFailed_(error);
    });
  }
}

void TCPManager::sendData_timeout_tag_response(std::span<const uint8_t> data, double timeout,
                                               int64_t tag, Response response) {
  // Stored before the write and read are queued, so the answer finds its block in place.
  response_ = std::move(response);
  asyncsocket_.writeData(data, timeout, tag);
  asyncsocket_.readDataWithTimeout(timeout, tag);
}

bool TCPManager::destroy() {
  asyncsocket_.disconnect();
  return true;
}

void TCPManager::socketDidConnectToHost(const std::string& host, uint16_t port) {
  platform::log::info(kTag, "didConnectToHost ", host, " port ", port);
  if (connectSuccess_) connectSuccess_();
}

// An error also reaches connectFailed_ when an established connection breaks; a disconnection
// without one is only logged.
void TCPManager::socketDidDisconnect(const std::optional<std::string>& error) {
  if (error) {
    if (connectFailed_) connectFailed_(*error);
    platform::log::info(kTag, "Socket连接失败");
  } else {
    platform::log::info(kTag, "Socket正常断开");
  }
  platform::log::info(kTag, "disconnected");
}

void TCPManager::socketDidReadData(const std::string& data, int64_t /*tag*/) {
  platform::log::info(kTag, "didReadData read data");
  // The answer's text may carry anything the server sends, so it stays at
  // debug level.
  platform::log::debug(kTag, "message is: \n", data);
  if (!response_) return;
  // The false argument makes the parser return a discarded value instead of throwing. The text
  // "null" is valid JSON and arrives as a JSON null, not as an empty optional.
  auto parsed = nlohmann::json::parse(data, nullptr, false);
  if (parsed.is_discarded())
    response_(std::nullopt);
  else
    response_(std::move(parsed));
}

void TCPManager::socketDidWriteDataWithTag(int64_t /*tag*/) {
  platform::log::info(kTag, "didWriteDataWithTag");
}

double TCPManager::shouldTimeoutWriteWithTag(int64_t /*tag*/, double /*elapsed*/,
                                             std::size_t /*bytesDone*/) {
  platform::log::info(kTag, "timeout");
  return 0;
}

}  // namespace camclient::app
