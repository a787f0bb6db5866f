/*
 * Runs one TCP connection at a time and turns the socket's signals into delegate calls, made
 * directly from the signal's handler or from disconnect(). Writes and reads wait in two queues,
 * served in the order they were asked for; requests made before connectToHost() are dropped.
 * Errors, time-outs, the peer's close and disconnect() all go through finish(), where active_
 * keeps the delegate from hearing of one ending twice.
 */
#include "app/AsyncTcpSocket.h"

#include <QByteArray>
#include <QTimer>
#include <algorithm>

namespace camclient::app {

namespace {

// The cap stays below the largest int (2,147,483,647), as converting a larger double is undefined:
// 1.5 s gives 1500, while 3,000,000 s gives 2,000,000,000 ms, about 23 days.
int toMilliseconds(double seconds) {
  const double ms = seconds * 1000.0;
  return ms > 2'000'000'000.0 ? 2'000'000'000 : static_cast<int>(ms);
}

}  // namespace

AsyncTcpSocket::AsyncTcpSocket(AsyncTcpSocketDelegate* delegate, QObject* parent)
    : QObject(parent), delegate_(delegate) {
  connect(&socket_, &QTcpSocket::connected, this, &AsyncTcpSocket::onConnected);
  connect(&socket_, &QTcpSocket::bytesWritten, this, &AsyncTcpSocket::onBytesWritten);
  connect(&socket_, &QTcpSocket::readyRead, this, &AsyncTcpSocket::onReadyRead);
  connect(&socket_, &QTcpSocket::errorOccurred, this, &AsyncTcpSocket::onErrorOccurred);
  connect(&socket_, &QTcpSocket::disconnected, this, &AsyncTcpSocket::onDisconnected);
}

AsyncTcpSocket::~AsyncTcpSocket() {
  // No delegate calls from the destructor: the owner is going away.
  socket_.disconnect(this);
  socket_.abort();
}

std::optional<std::string> AsyncTcpSocket::connectToHost(const std::string& host, uint16_t port) {
  if (active_) return std::string("already connected or connecting");
  if (host.empty()) return std::string("no host");
  host_ = host;
  port_ = port;
  // Set before the socket starts, because onErrorOccurred() ignores errors while this is false.
  active_ = true;
  socket_.connectToHost(QString::fromStdString(host), port);
  return std::nullopt;
}

bool AsyncTcpSocket::isConnected() const {
  return socket_.state() == QAbstractSocket::ConnectedState;
}

// The queue entry keeps only the block's size; the bytes go to the socket or to pendingBytes_ in
// the same order as the entries, which onBytesWritten() relies on. The time-out starts now, so
// time spent connecting counts against it.
void AsyncTcpSocket::writeData(std::span<const uint8_t> data, double timeoutSeconds, int64_t tag) {
  if (!active_ || data.empty()) return;
  PendingWrite& write = writes_.emplace_back();
  write.id = nextWriteId_++;
  write.size = data.size();
  write.tag = tag;
  write.timeout = timeoutSeconds;
  if (timeoutSeconds >= 0) armWriteTimer(write, timeoutSeconds);
  // Before the connection is up QTcpSocket refuses writes; they are queued
  // here and handed over once connected.
  if (isConnected())
    socket_.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
  else
    pendingBytes_.append(reinterpret_cast<const char*>(data.data()),
                         static_cast<qsizetype>(data.size()));
}

void AsyncTcpSocket::armWriteTimer(PendingWrite& write, double seconds) {
  if (!write.timer) {
    write.timer = std::make_unique<QTimer>();
    write.timer->setSingleShot(true);
    // The timer carries the write's id rather than a reference, so a tick can look up whether that
    // write is still queued.
    connect(write.timer.get(), &QTimer::timeout, this,
            [this, id = write.id] { writeTimedOut(id); });
  }
  write.timer->start(toMilliseconds(seconds));
}

void AsyncTcpSocket::readDataWithTimeout(double timeoutSeconds, int64_t tag) {
  if (!active_) return;
  PendingRead& read = reads_.emplace_back();
  read.tag = tag;
  if (timeoutSeconds >= 0) {
    read.timer = std::make_unique<QTimer>();
    read.timer->setSingleShot(true);
    connect(read.timer.get(), &QTimer::timeout, this, &AsyncTcpSocket::readTimedOut);
    read.timer->start(toMilliseconds(timeoutSeconds));
  }
  // Data that arrived before the read was asked for is handed over on the
  // next turn of the event loop, as any other read event.
  if (socket_.bytesAvailable() > 0) QTimer::singleShot(0, this, &AsyncTcpSocket::onReadyRead);
}

// Unsent data is dropped, and the delegate is called before this returns.
void AsyncTcpSocket::disconnect() {
  if (!active_) return;
  finish(std::nullopt);
}

void AsyncTcpSocket::onConnected() {
  // Flushed before the delegate is told, so that anything it writes in its callback follows the
  // earlier data.
  if (!pendingBytes_.isEmpty()) {
    socket_.write(pendingBytes_);
    pendingBytes_.clear();
  }
  delegate_->socketDidConnectToHost(host_, port_);
}

// The socket reports only a byte count, which is shared out from the oldest write on. With writes
// of 10 and 5 bytes queued, a report of 12 completes the first and leaves the second with 2 of 5
// done.
void AsyncTcpSocket::onBytesWritten(qint64 bytes) {
  auto left = static_cast<std::size_t>(bytes);
  while (left > 0 && !writes_.empty()) {
    PendingWrite& front = writes_.front();
    const std::size_t take = std::min(left, front.size - front.done);
    front.done += take;
    left -= take;
    if (front.done < front.size) break;
    const int64_t tag = front.tag;
    writes_.pop_front();
    delegate_->socketDidWriteDataWithTag(tag);
    if (!active_) return;
  }
}

// One read takes all the bytes that are there, whatever their number; with no read queued they
// stay in the socket. The read leaves the queue, and its timer with it, before the delegate runs,
// so the callback may ask for the next one.
void AsyncTcpSocket::onReadyRead() {
  if (!active_ || reads_.empty() || socket_.bytesAvailable() <= 0) return;
  const QByteArray bytes = socket_.readAll();
  const int64_t tag = reads_.front().tag;
  reads_.pop_front();
  delegate_->socketDidReadData(bytes.toStdString(), tag);
}

void AsyncTcpSocket::writeTimedOut(uint64_t id) {
  // Run again after the delegate call, since a write added there invalidates deque iterators; ids
  // are not reused, so a later write cannot be mistaken for this one.
  const auto find = [this, id] {
    return std::find_if(writes_.begin(), writes_.end(),
                        [id](const PendingWrite& w) { return w.id == id; });
  };
  auto write = find();
  if (write == writes_.end()) return;
  // Adds up the periods granted so far: a 5 s time-out extended by 3 s reports 5, then 8.
  write->elapsed += write->timeout;
  const double more = delegate_->shouldTimeoutWriteWithTag(write->tag, write->elapsed, write->done);
  if (!active_) return;
  write = find();  // the delegate may have written or read meanwhile
  if (write == writes_.end()) return;
  if (more > 0) {
    write->timeout = more;
    armWriteTimer(*write, more);
    return;
  }
  finish(std::string("write time-out"));
}

void AsyncTcpSocket::readTimedOut() { finish(std::string("read time-out")); }

void AsyncTcpSocket::onErrorOccurred(QAbstractSocket::SocketError error) {
  if (!active_) return;
  if (error == QAbstractSocket::RemoteHostClosedError) {
    finish(std::string("closed by the peer"));
    return;
  }
  finish(socket_.errorString().toStdString());
}

void AsyncTcpSocket::onDisconnected() {
  if (active_) finish(std::string("closed by the peer"));
}

// The flag goes down first so that signals raised by abort() are ignored. The queues are emptied
// before the delegate is called, which lets it connect again from its callback.
void AsyncTcpSocket::finish(const std::optional<std::string>& error) {
  active_ = false;
  clearPending();
  socket_.abort();
  delegate_->socketDidDisconnect(error);
}

void AsyncTcpSocket::clearPending() {
  // The connection may end from inside one of these timers' own signal, so
  // they are stopped now and deleted once control is back in the event loop.
  const auto retire = [](std::unique_ptr<QTimer>& timer) {
    if (!timer) return;
    timer->stop();
    timer->disconnect();
    timer.release()->deleteLater();
  };
  for (auto& write : writes_) retire(write.timer);
  for (auto& read : reads_) retire(read.timer);
  writes_.clear();
  reads_.clear();
  pendingBytes_.clear();
}

}  // namespace camclient::app
