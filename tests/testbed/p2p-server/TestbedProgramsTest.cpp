// The test-bed programs themselves: their command lines, and what the P2P
// server and the relay answer to raw datagrams.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "fixtures/p2p/SetupSlot.h"
#include "fixtures/system/Process.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "testbed/p2p-common/EventLine.h"

namespace {

using namespace testbed;
using testnet::UdpSocket;

// Runs each row as a process of its own and checks two things: the exit status, 0 for a help
// request and 2 for a command line the program rejects, and a piece of the text it prints. A new
// option check needs only a new row.
TEST(TestbedPrograms, HelpAndBadCommandLines) {
  struct Row {
    const char* program;
    std::vector<std::string> args;
    int status;
    // Searched for as a substring, so a row pins the telling part of a message and not its whole
    // wording.
    const char* says;
  } rows[] = {
      {"p2p-server", {"--help"}, 0, "Usage: p2p-server"},
      {"p2p-relay", {"--help"}, 0, "Usage: p2p-relay"},
      {"p2p-cli", {"--help"}, 0, "Usage: p2p-cli"},
      {"p2p-server", {"--bogus"}, 2, "unknown option --bogus"},
      {"p2p-server", {"--listen", "not-an-address"}, 2, "IPv4 addresses"},
      {"p2p-server", {"--refuse", "-200"}, 2, "--refuse"},
      {"p2p-relay", {}, 2, "--listen IP:PORT is required"},
      {"p2p-relay", {"--listen", "127.0.0.1"}, 2, "--listen wants IP:PORT"},
      {"p2p-relay", {"--listen", "127.0.0.1:1", "--loss", "101"}, 2, "--loss"},
      {"p2p-cli", {"--servers", "127.0.0.1"}, 2, "--did and --servers are required"},
      {"p2p-cli",
       {"--did", "X", "--servers", "1.1.1.1,1.1.1.2,1.1.1.3,1.1.1.4"},
       2,
       "one to three addresses, not 4"},
      {"p2p-cli", {"--did", "X", "--servers", "not.an.ip"}, 2, "IPv4 addresses, not 'not.an.ip'"},
      {"p2p-cli", {"--did", "X", "--servers", "127.0.0.1", "--channels", "4"}, 2, "--channels"},
      {"p2p-cli",
       {"--did", "X", "--servers", "127.0.0.1", "--port-range", "5-10"},
       2,
       "--port-range"},
      {"p2p-cli",
       {"--did", "X", "--servers", "127.0.0.1", "--port-range", "9000-8000"},
       2,
       "--port-range"},
      {"p2p-cli", {"--did", "X", "--servers", "127.0.0.1", "--timeout", "0"}, 2, "--timeout"},
      {"p2p-cli",
       {"--did", "X", "--servers", "127.0.0.1", "--echo-timeout", "x"},
       2,
       "--echo-timeout"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> argv{programPath(r.program)};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    // Standard error is merged into the output, so one search finds the text whichever stream a
    // program writes it to.
    const auto ran = fixtures::runProcess(argv, fixtures::StandardError::IntoOutput);
    EXPECT_EQ(ran.exitCode, r.status) << r.program << "\n" << ran.out;
    EXPECT_NE(ran.out.find(r.says), std::string::npos) << r.program << "\n" << ran.out;
  }
}

// Standard output carries only event lines: what else the process prints
// there (the SDK's diagnostics) goes to standard error.
TEST(TestbedPrograms, StandardOutputKeepsOnlyEventLines) {
  // Two pipes keep the child's streams apart, so that each can be compared in full below.
  int out[2];
  int err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The redirection happens in a forked child, which leaves the test runner's own standard output
  // alone. The child leaves through _exit, so it neither runs the runner's exit handlers nor
  // flushes stdio text inherited from it.
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // The duplicates on descriptors 1 and 2 stay open. The originals must go, because a reader
    // sees end of file only once every write end is closed.
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    // Status 3 sets a failed reservation apart from a normal end; the parent's check for status 0
    // then reports it.
    if (!EventLine::reserveStandardOutput()) ::_exit(3);
    std::printf("must find HEAD of MSG_HEAD or AV_HEAD, nFound=0\n");
    // Standard output into a pipe is block-buffered and _exit does not flush it, so without this
    // the diagnostic would be lost.
    std::fflush(stdout);
    EventLine("ready").number("n", 1).print();
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Reads until end of file or an error, then closes the descriptor. It would never return if the
  // parent still held the write end, hence the two closes just before.
  auto drain = [](int fd) {
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
      text.append(buffer, size_t(got));
    ::close(fd);
    return text;
  };
  // The pipes are emptied one after the other, which works because the child writes little: a
  // child blocked on a full error pipe would never close its standard output. Reading also comes
  // before waitpid, so the child can't be stuck writing while it is waited for.
  const std::string printed = drain(out[0]);
  const std::string diagnostics = drain(err[0]);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(printed, "{\"event\":\"ready\",\"n\":1}\n");
  EXPECT_EQ(diagnostics, "must find HEAD of MSG_HEAD or AV_HEAD, nFound=0\n");
}

// With no server answering, the connect ends at --timeout (network detection
// included) with a time-out line, instead of running its own course.
TEST(TestbedPrograms, CliConnectEndsAtItsTimeout) {
  inOwnNetwork([] {
    const auto start = std::chrono::steady_clock::now();
    const auto ran = fixtures::runProcess(
        {programPath("p2p-cli"), "--did", "NOBODY-1", "--servers", "127.0.0.1", "--timeout", "1"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ran.exitCode, 1) << ran.out << ran.err;
    std::istringstream lines(ran.out);
    std::string line;
    int connectLines = 0;
    while (std::getline(lines, line)) {
      // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
      // reports together with the offending line.
      const auto event = nlohmann::json::parse(line, nullptr, false);
      ASSERT_FALSE(event.is_discarded()) << "not a JSON line: " << line;
      if (event.value("event", "") != "connect") continue;
      ++connectLines;
      EXPECT_LT(event["result"].get<int>(), 0) << line;
      EXPECT_EQ(event.value("timedOut", false), true) << line;
    }
    // Counting matters: without it a run that printed no connect line would pass, since the checks
    // inside the loop would not have run.
    EXPECT_EQ(connectLines, 1) << ran.out;
    // Left to itself the library takes about 16 s whatever the time-out;
    // this bound only tells the two apart, it measures nothing.
    EXPECT_LT(took, std::chrono::seconds(12));
  });
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so can't be used in a
// function that returns one. A failed parse is recorded and the caller carries on.
pppp::DeviceId idOf(const Message& m, size_t offset = 0) {
  pppp::DeviceId id;
  EXPECT_TRUE(pppp::parseDeviceId(m.payload, offset, id));
  return id;
}

// The steps build on one server's state, so their order counts: CAM-1 is unknown until the device
// logs in, and the later requests rely on that login.
TEST(TestbedPrograms, TheServerAnswersClientsAndDevices) {
  inOwnNetwork([] {
    auto server = startServer({"127.0.0.1"}, {"--relay", "127.0.0.1:4000"});
    const sockaddr_in at = testnet::ipv4Address("127.0.0.1", PPPP_SERVER_PORT);
    UdpSocket device("127.0.0.1");
    UdpSocket client("127.0.0.2");

    PPPP_Proto_Send_Hello(client.fd(), &at);
    auto answers = drainMessages(client);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MSG_HELLO_ACK);
    sockaddr_in seen{};
    ASSERT_TRUE(pppp::parseAddress(answers[0].payload, 0, seen));
    EXPECT_TRUE(pppp::sameEndpoint(seen, client.address()));

    // Unknown device.
    const sockaddr_in clientLan = client.address();
    PPPP_Proto_Send_P2PReq(client.fd(), &at, "vrl", 0, "CAM-1", &clientLan);
    answers = drainMessages(client);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MSG_P2P_REQ_ACK);
    // The result is a signed byte: -1 travels as 0xFF and would compare as 255 without the cast.
    EXPECT_EQ(static_cast<int8_t>(answers[0].payload[0]), -1);

    // The device logs in; a malformed datagram on the way changes nothing.
    ASSERT_TRUE(device.sendTo(at, std::vector<uint8_t>{0xF1, MSG_DEV_LGN_CRC, 0, 90, 1}));
    const sockaddr_in deviceLan = device.address();
    PPPP_Proto_Send_DevLgnCrc(device.fd(), &at, "vrl", 0, "CAM-1", 2, 3, 0, 3, &deviceLan);
    answers = drainMessages(device);
    // Two datagrams went out and one answer came back, so the malformed one drew no reply.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MSG_DEV_LGN_ACK_CRC);
    EXPECT_EQ(answers[0].payload[0], 0);
    EXPECT_TRUE(server->waitForEvent("login", 2000, {{"did", "CAM-1"}}));

    // Now both sides are told to punch towards each other.
    PPPP_Proto_Send_P2PReq(client.fd(), &at, "vrl", 0, "CAM-1", &clientLan);
    answers = drainMessages(client);
    // The acknowledgement comes first and the punch order second; the checks by index depend on
    // that order.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].type, MSG_P2P_REQ_ACK);
    EXPECT_EQ(answers[0].payload[0], 0);
    ASSERT_EQ(answers[1].type, MSG_PUNCH_TO);
    ASSERT_TRUE(pppp::parseAddress(answers[1].payload, 0, seen));
    EXPECT_TRUE(pppp::sameEndpoint(seen, device.address()));
    // The device asked for nothing here: the server reaches it at the address it logged in from,
    // and hands it the client's address in turn.
    auto toDevice = drainMessages(device);
    ASSERT_EQ(toDevice.size(), 1u);
    ASSERT_EQ(toDevice[0].type, MSG_PUNCH_TO);
    ASSERT_TRUE(pppp::parseAddress(toDevice[0].payload, 0, seen));
    EXPECT_TRUE(pppp::sameEndpoint(seen, client.address()));

    PPPP_Proto_Send_ListReq1(client.fd(), &at, "vrl", 0, "CAM-1");
    answers = drainMessages(client);
    ASSERT_EQ(answers.size(), 1u);
    pppp::ListReqAckPayload list;
    ASSERT_TRUE(pppp::parseListReqAck(answers[0].payload, list));
    ASSERT_EQ(list.count, 1);
    // This is the address given with --relay when the server was started.
    EXPECT_TRUE(pppp::sameEndpoint(list.relays[0], testnet::ipv4Address("127.0.0.1", 4000)));

    // Port 4001 differs from the configured 4000 on purpose: the check below then shows that the
    // server passes on the relay named in the request and not its own.
    const sockaddr_in relay = testnet::ipv4Address("127.0.0.1", 4001);
    PPPP_Proto_Send_RlyReq(client.fd(), &at, "vrl", 0, "CAM-1", &relay, 0xCAFE);
    answers = drainMessages(client);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].type, MSG_RLY_REQ_ACK);
    toDevice = drainMessages(device);
    ASSERT_EQ(toDevice.size(), 1u);
    // Client and device must get the same relay and the same magic word.
    for (const Message* m : {&answers[1], &toDevice[0]}) {
      ASSERT_EQ(m->type, MSG_RLY_TO);
      pppp::RlyToPayload to;
      ASSERT_TRUE(pppp::parseRlyTo(m->payload, to));
      EXPECT_TRUE(pppp::sameEndpoint(to.relay, relay));
      EXPECT_EQ(to.magicWord, 0xCAFEu);
    }
  });
}

TEST(TestbedPrograms, TheServersSwitchesCraftItsAnswers) {
  inOwnNetwork([] {
    auto server =
        startServer({"127.0.0.1"}, {"--hello-ack", "198.51.100.7:1234", "--hello-from-port",
                                    "60800", "--offline", "--login-result", "-2"});
    const sockaddr_in at = testnet::ipv4Address("127.0.0.1", PPPP_SERVER_PORT);
    UdpSocket peer("127.0.0.1");
    PPPP_Proto_Send_Hello(peer.fd(), &at);
    auto answers = drainMessages(peer);
    ASSERT_EQ(answers.size(), 1u);
    // The answer comes from the port given with --hello-from-port and not from the one the hello
    // was sent to. The port is in network byte order, hence ntohs.
    EXPECT_EQ(ntohs(answers[0].from.sin_port), 60800);
    sockaddr_in seen{};
    ASSERT_TRUE(pppp::parseAddress(answers[0].payload, 0, seen));
    EXPECT_TRUE(pppp::sameEndpoint(seen, testnet::ipv4Address("198.51.100.7", 1234)));

    const sockaddr_in lan = peer.address();
    PPPP_Proto_Send_DevLgn(peer.fd(), &at, "vrl", 0, "CAM-2", 2, 3, 0, 3, &lan);
    answers = drainMessages(peer);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MSG_DEV_LGN_ACK);
    EXPECT_EQ(static_cast<int8_t>(answers[0].payload[0]), -2);

    PPPP_Proto_Send_P2PReq(peer.fd(), &at, "vrl", 0, "CAM-2", &lan);
    answers = drainMessages(peer);
    // A single answer means that no MSG_PUNCH_TO follows the refusal, unlike the two messages a
    // successful request brings.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(static_cast<int8_t>(answers[0].payload[0]), -2);
  });
}

TEST(TestbedPrograms, TheRelayJoinsThePairForwardsAndClosesWhenIdle) {
  inOwnNetwork([] {
    // Idle long enough that the close cannot come while the test still
    // drains what was forwarded, however slowly it is scheduled.
    auto relay = startRelay("127.0.0.1:4100", {"--idle-close-ms", "5000"});
    const sockaddr_in control = testnet::ipv4Address("127.0.0.1", 4100);
    UdpSocket client("127.0.0.1");
    UdpSocket device("127.0.0.2");
    UdpSocket stranger("127.0.0.3");

    PPPP_Proto_Send_RlyHello(client.fd(), &control);
    auto answers = drainMessages(client);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MSG_RLY_HELLO_ACK);
    // The control port hands out a second port and a magic word. The pair's traffic then goes to
    // that port, and the word has to accompany each side's first packet.
    PPPP_Proto_Send_RlyPort(client.fd(), &control);
    answers = drainMessages(client);
    ASSERT_EQ(answers.size(), 1u);
    pppp::RlyPortAckPayload port;
    ASSERT_TRUE(pppp::parseRlyPortAck(answers[0].payload, port));
    const sockaddr_in relayPort = testnet::ipv4Address("127.0.0.1", port.port);

    // A relay packet with the wrong MagicWord joins nobody.
    PPPP_Proto_Send_RlyPkt(stranger.fd(), &relayPort, "vrl", 0, "CAM-3", 1, port.magicWord + 1, 1);
    PPPP_Proto_Send_RlyPkt(client.fd(), &relayPort, "vrl", 0, "CAM-3", 0, port.magicWord, 1);
    // Silence shows that the client is still alone: had the stranger's packet been accepted, the
    // pair would be complete and the ready message would have come.
    EXPECT_TRUE(drainMessages(client, 200).empty());
    PPPP_Proto_Send_RlyPkt(device.fd(), &relayPort, "vrl", 0, "CAM-3", 1, port.magicWord, 1);
    // The relay sends the ready message again every 500 ms to a side it has
    // not heard from yet, so a slow test may see it more than once.
    for (const UdpSocket* side : {&client, &device}) {
      const auto ready = ofType(drainMessages(*side, 200), MSG_RLY_RDY);
      ASSERT_FALSE(ready.empty());
      for (const auto& r : ready) {
        EXPECT_EQ(r.payload.size(), 88u);
        EXPECT_STREQ(idOf(r).checkCode, "CAM-3");
        // The ready message comes from the handed-out port, not from the control port.
        EXPECT_TRUE(pppp::sameEndpoint(r.from, relayPort));
      }
    }
    EXPECT_TRUE(drainMessages(stranger, 50).empty());

    // Datagrams go across unchanged, from either side; a stranger's are
    // dropped. Ready messages sent again before a side was heard are the
    // relay's own, not forwarded datagrams.
    const std::vector<uint8_t> up{0xF1, MSG_ALIVE, 0, 0};
    // These bytes lack the 0xF1 that opens the other datagram, so they check that the relay passes
    // on data without needing it to be a protocol message.
    const std::vector<uint8_t> down{1, 2, 3, 4, 5};
    ASSERT_TRUE(client.sendTo(relayPort, up));
    ASSERT_TRUE(device.sendTo(relayPort, down));
    ASSERT_TRUE(stranger.sendTo(relayPort, down));
    // Works on raw datagrams, because drained data need not parse: what messageOf can't read is
    // kept, and only ready messages are removed.
    const auto forwarded = [](std::vector<testnet::Datagram> all) {
      std::erase_if(all, [](const testnet::Datagram& d) {
        const auto m = messageOf(d);
        return m && m->type == MSG_RLY_RDY;
      });
      return all;
    };
    auto atDevice = forwarded(device.drain(200));
    auto atClient = forwarded(client.drain(200));
    ASSERT_EQ(atDevice.size(), 1u);
    EXPECT_EQ(atDevice[0].bytes, up);
    ASSERT_EQ(atClient.size(), 1u);
    EXPECT_EQ(atClient[0].bytes, down);

    // Silence: both sides are told the relay closed.
    const auto closed = relay->waitForEvent("closed", 30000);
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["relayed"], true);
    // One datagram each way makes two. The stranger's datagram and the relay's own ready messages
    // are not counted.
    EXPECT_EQ((*closed)["forwarded"], 2);
    for (const UdpSocket* side : {&client, &device}) {
      EXPECT_EQ(ofType(drainMessages(*side, 200), MSG_CLOSE).size(), 1u);
    }
  });
}

TEST(TestbedPrograms, TwoCliProcessesConnectAndEcho) {
  inOwnNetwork([] {
    auto server = startServer({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    auto device =
        startDevice("CLI-PAIR", {"127.0.0.1", "127.0.0.2", "127.0.0.3"}, {"--sessions", "1"});
    // The client may start only after the login, since a server answers a request for a device it
    // does not know with -1.
    ASSERT_TRUE(waitForLogin(*server, "CLI-PAIR"));
    auto client =
        launch("p2p-cli", {"--did", "CLI-PAIR", "--servers", "127.0.0.1,127.0.0.2,127.0.0.3",
                           "--echo", "65536", "--channels", "1,3", "--log"});
    EXPECT_EQ(client->wait(30000), 0) << client->transcript();
    // The client has already ended, so its connect line should be there and a short wait is
    // enough.
    const auto line = client->waitForEvent("connect", 1000);
    ASSERT_TRUE(line);
    EXPECT_GE((*line)["result"].get<int>(), 0);
    // One entry for each channel in --channels, in the order given: channel 1 first, then channel
    // 3.
    ASSERT_EQ((*line)["echo"].size(), 2u);
    EXPECT_EQ((*line)["echo"][0]["channel"], 1);
    EXPECT_EQ((*line)["echo"][1]["received"], 65536);
    // --log shows the library's set-up datagrams.
    EXPECT_NE(client->errors().find("MSG_P2P_REQ to 7f000001:60722"), std::string::npos)
        << client->errors();
    // One session served, the device ends by itself.
    EXPECT_EQ(device->wait(15000), 0) << device->transcript();
    // The device's total covers both channels: 2 * 65536 = 131072 bytes.
    EXPECT_TRUE(device->waitForEvent("closed", 100, {{"echoed", 2 * 65536}}));
  });
}

}  // namespace
