// A small request client over one TCP connection: connect to a host and
// port, send a block of data, read the answer and hand it on parsed as JSON.
// One shared manager, made on first use with its socket; everything runs on
// the main thread (callers and socket events alike).
//
// Each connect or send replaces the stored blocks, so only the latest caller
// is told. The read after a send delivers whatever data arrives next, whole
// or in part, as one answer.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "app/AsyncTcpSocket.h"

namespace camclient::app {

class TCPManager : public QObject, public AsyncTcpSocketDelegate {
  Q_OBJECT

 public:
  using ConnectSuccess = std::function<void()>;
  using ConnectFailed = std::function<void(const std::string& error)>;
  // The parsed answer; empty when the data is not JSON.
  using Response = std::function<void(const std::optional<nlohmann::json>& answer)>;

  // The shared manager, a child of the application object (made once while
  // it lives).
  static TCPManager* Share();

  // Asks the socket to connect, then stores both blocks. An immediate failure
  // of the call (already connected, no host) is reported through `failed` on
  // the next turn of the event loop, so a caller always hears of it.
  void connectToHost_onPort_success_failed(const std::string& host, uint16_t port,
                                           ConnectSuccess success, ConnectFailed failed);
  // Stores `response`, writes `data` with the time-out and tag, then reads the
  // next data that arrives with the same time-out and tag.
  void sendData_timeout_tag_response(std::span<const uint8_t> data, double timeout, int64_t tag,
                                     Response response);
  // Disconnects; always true.
  bool destroy();

  AsyncTcpSocket* asyncsocket() { return &asyncsocket_; }
  const ConnectSuccess& connectSuccess() const { return connectSuccess_; }
  const ConnectFailed& connectFailed() const { return connectFailed_; }
  const Response& response() const { return response_; }
  void setConnectSuccess(ConnectSuccess block) { connectSuccess_ = std::move(block); }
  void setConnectFailed(ConnectFailed block) { connectFailed_ = std::move(block); }
  void setResponse(Response block) { response_ = std::move(block); }

  // Socket events.
  void socketDidConnectToHost(const std::string& host, uint16_t port) override;
  void socketDidDisconnect(const std::optional<std::string>& error) override;
  void socketDidReadData(const std::string& data, int64_t tag) override;
  void socketDidWriteDataWithTag(int64_t tag) override;
  double shouldTimeoutWriteWithTag(int64_t tag, double elapsed, std::size_t bytesDone) override;

 private:
  explicit TCPManager(QObject* parent);

  AsyncTcpSocket asyncsocket_;
  ConnectSuccess connectSuccess_;
  ConnectFailed connectFailed_;
  Response response_;
};

}  // namespace camclient::app
