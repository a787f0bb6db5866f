// The shared TCP request client against a real TCP server on loopback in the
// test: answers whole, in pieces, not JSON and never; refused connections,
// a peer that closes, and a peer that never reads.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <mutex>
#include <string>
#include <vector>

#include "app/TCPManager.h"
#include "platform/log.h"

using camclient::app::TCPManager;
using nlohmann::json;

namespace {

// An upper bound for waits that end as soon as their condition holds, so only a failing test takes
// this long.
constexpr int kDeadlineMs = 20000;

// A view into the string, not a copy. With bytesOf("a") the string is a temporary that ends with
// the statement of the call.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Records the manager's log lines.
struct LogRecorder {
  std::mutex mutex;
  std::vector<std::string> lines;
  LogRecorder() {
    // The sink holds a pointer to this recorder, so the recorder must not move and the destructor
    // has to take the sink out again.
    platform::log::setSink(
        [this](platform::log::Level, std::string_view tag, std::string_view message) {
          if (tag != "tcp") return;
          std::lock_guard lock(mutex);
          lines.emplace_back(message);
        });
  }
  ~LogRecorder() { platform::log::setSink(platform::log::standardErrorSink()); }
  bool has(const std::string& line) {
    std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// A loopback server whose one accepted connection the test drives.
struct Server {
  QTcpServer server;
  // Null until the server accepts a connection. The server owns the socket, so nothing here
  // deletes it.
  QTcpSocket* peer = nullptr;
  QByteArray received;
  Server() {
    // Port 0 lets the system choose a free port, which port() then reports.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      peer = server.nextPendingConnection();
      QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
    });
  }
  uint16_t port() const { return server.serverPort(); }
};

// What the manager's blocks saw.
struct Outcome {
  int connected = 0;
  std::vector<std::string> failures;
  // An empty list means the block never ran, an entry without a value that it ran with something
  // that was not JSON.
  std::vector<std::optional<json>> answers;
};

// Connects the shared manager to the server and waits for both ends.
void connectTo(Server& server, Outcome& outcome) {
  TCPManager::Share()->connectToHost_onPort_success_failed(
      "127.0.0.1", server.port(), [&outcome] { ++outcome.connected; },
      [&outcome](const std::string& error) { outcome.failures.push_back(error); });
  // The two ends can report in either order, and the tests use peer right after this. A failed
  // ASSERT leaves only this function, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.connected == 1 && server.peer; }, kDeadlineMs));
}

TCPManager::Response recordInto(Outcome& outcome) {
  return [&outcome](const std::optional<json>& answer) { outcome.answers.push_back(answer); };
}

class TCPManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    auto* manager = TCPManager::Share();
    // The manager outlives each test while its blocks refer to that test's Outcome. Closing on
    // purpose runs neither the success nor the failure block, and clearing the blocks afterwards
    // keeps the next test from inheriting them.
    manager->destroy();
    manager->setConnectSuccess({});
    manager->setConnectFailed({});
    manager->setResponse({});
    QTest::qWait(20);  // lets retired timers go
  }
};

TEST_F(TCPManagerTest, SendsTheRequestAndHandsOnTheParsedAnswer) {
  LogRecorder log;
  Server server;
  Outcome outcome;
  ASSERT_NO_FATAL_FAILURE(connectTo(server, outcome));
  EXPECT_EQ(TCPManager::Share(), TCPManager::Share()) << "one shared manager";

  const std::string request = R"({"cmd":"hello","seq":7})";
  TCPManager::Share()->sendData_timeout_tag_response(bytesOf(request), 10, 42, recordInto(outcome));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == qsizetype(request.size()); },
                              kDeadlineMs));
  EXPECT_EQ(server.received.toStdString(), request);
  server.peer->write(R"({"result":0,"items":[1,2]})");

  ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome.answers.empty(); }, kDeadlineMs));
  ASSERT_TRUE(outcome.answers[0].has_value());
  EXPECT_EQ((*outcome.answers[0])["result"], 0);
  EXPECT_EQ((*outcome.answers[0])["items"], json::array({1, 2}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return log.has("didWriteDataWithTag"); }, kDeadlineMs));
  EXPECT_TRUE(log.has("didReadData read data"));

  // A disconnection this side asked for runs neither block.
  EXPECT_TRUE(TCPManager::Share()->destroy());
  // Nothing should happen here, so the event loop gets 200 ms in which a late failure call would
  // show.
  QTest::qWait(200);
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_EQ(outcome.connected, 1);
  EXPECT_TRUE(log.has("Socket正常断开"));
  EXPECT_TRUE(log.has("disconnected"));
}

TEST_F(TCPManagerTest, EachReadDeliversWhatArrivedAndALaterSendTakesOverTheBlock) {
  Server server;
  Outcome first;
  Outcome second;
  ASSERT_NO_FATAL_FAILURE(connectTo(server, first));

  // A piece that is not JSON on its own reaches the block as nothing.
  TCPManager::Share()->sendData_timeout_tag_response(bytesOf("a"), 10, 1, recordInto(first));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 1; }, kDeadlineMs));
  // Cut off after the colon, so it does not parse. The piece is not kept for the next read either:
  // the {"n":1} below parses on its own.
  server.peer->write(R"({"half":)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.answers.size() == 1; }, kDeadlineMs));
  EXPECT_FALSE(first.answers[0].has_value());

  // Two sends before the answers: the second block gets both answers.
  TCPManager::Share()->sendData_timeout_tag_response(bytesOf("b"), 10, 2, recordInto(first));
  TCPManager::Share()->sendData_timeout_tag_response(bytesOf("c"), 10, 3, recordInto(second));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 3; }, kDeadlineMs));
  server.peer->write(R"({"n":1})");
  // Waiting between the writes keeps the answers in separate reads. Arriving together,
  // {"n":1}{"n":2} would be no single JSON text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.answers.size() == 1; }, kDeadlineMs));
  server.peer->write(R"({"n":2})");
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.answers.size() == 2; }, kDeadlineMs));
  EXPECT_EQ(first.answers.size(), 1u);
  ASSERT_TRUE(second.answers[0] && second.answers[1]);
  EXPECT_EQ((*second.answers[0])["n"], 1);
  EXPECT_EQ((*second.answers[1])["n"], 2);
  EXPECT_TRUE(first.failures.empty());
}

TEST_F(TCPManagerTest, ConnectionsThatEndWithAnErrorReachTheFailureBlockOnly) {
  struct Case {
    const char* name;
    // Drives the connection to its end; returns the error the block must get.
    std::function<std::string(Server&, Outcome&)> end;
  };
  const std::vector<Case> cases = {
      {"answer never comes",
       [](Server&, Outcome& outcome) {
         TCPManager::Share()->sendData_timeout_tag_response(bytesOf("ping"), 0.5, 5,
                                                            recordInto(outcome));
         return std::string("read time-out");
       }},
      {"peer closes",
       [](Server& server, Outcome&) {
         server.peer->close();
         return std::string("closed by the peer");
       }},
      {"peer never reads",
       [](Server& server, Outcome& outcome) {
         // Qt takes in at most one byte and, with readyRead disconnected, nobody reads it on, so
         // the system's buffers fill up and the client's write stalls.
         server.peer->setReadBufferSize(1);
         QObject::disconnect(server.peer, &QTcpSocket::readyRead, nullptr, nullptr);
         // 64 << 20 is 67108864 bytes, far more than socket buffers usually take. The string is
         // gone once this function returns, while the write still waits, so the send cannot rely
         // on the caller's memory.
         const std::string big(64 << 20, 'x');
         TCPManager::Share()->sendData_timeout_tag_response(bytesOf(big), 1.0, 6,
                                                            recordInto(outcome));
         return std::string("write time-out");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    Server server;
    Outcome outcome;
    ASSERT_NO_FATAL_FAILURE(connectTo(server, outcome));
    const std::string expected = c.end(server, outcome);
    // The end function only sets things going and names the error; the failure itself arrives
    // while the event loop runs here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome.failures.empty(); }, kDeadlineMs));
    EXPECT_EQ(outcome.failures[0], expected);
    EXPECT_TRUE(outcome.answers.empty());
    EXPECT_TRUE(log.has("Socket连接失败"));
    if (expected == "write time-out") {
      EXPECT_TRUE(log.has("timeout"));
    }
    QTest::qWait(100);
    EXPECT_EQ(outcome.failures.size(), 1u) << "told once";
  }
}

TEST_F(TCPManagerTest, RefusedAndImpossibleConnectsReachTheFailureBlock) {
  uint16_t closedPort = 0;
  {
    // Borrows a free port from the system and gives it up at the end of the block, so that nothing
    // listens there when the connect below is tried.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  Outcome refused;
  TCPManager::Share()->connectToHost_onPort_success_failed(
      "127.0.0.1", closedPort, [&] { ++refused.connected; },
      [&](const std::string& error) { refused.failures.push_back(error); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.failures.empty(); }, kDeadlineMs));
  EXPECT_EQ(refused.connected, 0);

  // A second connect while connected cannot start; its caller still hears so.
  Server server;
  Outcome outcome;
  // Works straight after the refusal without destroy(), so a refused connect leaves the manager
  // ready for another.
  ASSERT_NO_FATAL_FAILURE(connectTo(server, outcome));
  Outcome again;
  TCPManager::Share()->connectToHost_onPort_success_failed(
      "127.0.0.1", server.port(), [&] { ++again.connected; },
      [&](const std::string& error) { again.failures.push_back(error); });
  // The failure goes to the block passed with this second call; the failure block of the open
  // connection stays silent, as the last check shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !again.failures.empty(); }, kDeadlineMs));
  EXPECT_EQ(again.connected, 0);
  EXPECT_TRUE(outcome.failures.empty());
}

}  // namespace
