// A small asynchronous TCP client over QTcpSocket whose events reach a
// delegate on the thread the socket lives in (the main thread, whose event
// loop also drains the main queue).
//
// It connects to a host and port, writes blocks of data each with a time-out
// and a tag, reads the next data that arrives with a time-out and a tag, and
// disconnects. A write that has not gone out when its time-out ends asks the
// delegate for more time; with none granted the connection ends with a
// write time-out error. A read that gets nothing in time ends the connection
// with a read time-out error. A negative time-out means none.
#pragma once

#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace camclient::app {

class AsyncTcpSocketDelegate {
 public:
  virtual ~AsyncTcpSocketDelegate() = default;
  virtual void socketDidConnectToHost(const std::string& host, uint16_t port) = 0;
  // `error` is empty when the connection ended because this side asked for it.
  virtual void socketDidDisconnect(const std::optional<std::string>& error) = 0;
  virtual void socketDidReadData(const std::string& data, int64_t tag) = 0;
  virtual void socketDidWriteDataWithTag(int64_t tag) = 0;
  // Seconds more for a write that timed out; 0 or less lets it fail.
  virtual double shouldTimeoutWriteWithTag(int64_t tag, double elapsed, std::size_t bytesDone) = 0;
};

class AsyncTcpSocket : public QObject {
  Q_OBJECT

 public:
  explicit AsyncTcpSocket(AsyncTcpSocketDelegate* delegate, QObject* parent = nullptr);
  ~AsyncTcpSocket() override;

  // Starts connecting; an error text when the call itself cannot start (a
  // connection is already up or under way, or the host is empty).
  std::optional<std::string> connectToHost(const std::string& host, uint16_t port);
  void writeData(std::span<const uint8_t> data, double timeoutSeconds, int64_t tag);
  void readDataWithTimeout(double timeoutSeconds, int64_t tag);
  // Ends the connection; the delegate hears of it without an error.
  void disconnect();
  bool isConnected() const;

 private:
  struct PendingWrite {
    uint64_t id = 0;
    std::size_t size = 0;
    std::size_t done = 0;
    int64_t tag = 0;
    double timeout = -1;
    double elapsed = 0;
    std::unique_ptr<QTimer> timer;
  };
  struct PendingRead {
    int64_t tag = 0;
    std::unique_ptr<QTimer> timer;
  };

  void onConnected();
  void onBytesWritten(qint64 bytes);
  void onReadyRead();
  void onErrorOccurred(QAbstractSocket::SocketError error);
  void onDisconnected();
  void armWriteTimer(PendingWrite& write, double seconds);
  void writeTimedOut(uint64_t id);
  void readTimedOut();
  // Ends the connection and tells the delegate once, with the given error.
  void finish(const std::optional<std::string>& error);
  void clearPending();

  AsyncTcpSocketDelegate* delegate_;
  QTcpSocket socket_;
  std::string host_;
  uint16_t port_ = 0;
  bool active_ = false;  // connecting or connected, not yet reported ended
  std::deque<PendingWrite> writes_;
  std::deque<PendingRead> reads_;
  QByteArray pendingBytes_;  // written before the connection was up
  uint64_t nextWriteId_ = 1;
};

}  // namespace camclient::app
