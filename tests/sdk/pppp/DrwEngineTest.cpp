// The DRW timing core, step by step with made-up times: acknowledgement
// batching and handling, resends, windows, keep-alives and time-outs, and
// what hostile datagrams from the peer can and cannot do. The session's
// datagrams go out on a real socket to a capturing peer socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/net/UdpSocket.h"
#include "sdk/pppp/PPPP_DRW.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "tests/sdk/pppp/WireBytes.h"

using testnet::UdpSocket;
using wire::Bytes;

namespace {

Bytes drw(uint8_t ch, uint16_t index, size_t dataSize = 8) {
  Bytes b = {0xD1, ch, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
  for (size_t i = 0; i < dataSize; ++i) {
    b.push_back(static_cast<uint8_t>(index + i));
  }
  return b;
}

Bytes ack(uint8_t ch, const std::vector<uint16_t>& indexes, int announced = -1) {
  const uint16_t n =
      announced < 0 ? static_cast<uint16_t>(indexes.size()) : static_cast<uint16_t>(announced);
  Bytes b = {0xD1, ch, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  for (uint16_t i : indexes) {
    b.push_back(static_cast<uint8_t>(i >> 8));
    b.push_back(static_cast<uint8_t>(i));
  }
  return b;
}

struct Seen {
  uint8_t type;
  Bytes payload;
};

class DrwEngine : public ::testing::Test {
 protected:
  std::unique_ptr<st_PPPP_Session> session = std::make_unique<st_PPPP_Session>();
  st_PPPP_Session& s = *session;
  UdpSocket own;   // the session's socket
  UdpSocket peer;  // what the session sends arrives here
  DrwRecvCounters counters;
  DrwTime now{1000, 100};

  void SetUp() override {
    PPPP_Session_ResetRecord(s);
    s.Skt = own.fd();
    s.RemoteAddr = peer.address();
  }
  void TearDown() override { PPPP_Session_ResetRecord(s); }

  void useAlgo1() {
    s.nDRWAlgoRemote = 1;
    s.nSendInterval_ms = DRW_SEND_INTERVAL_ALGO1_MS;
  }

  uint32_t receive(uint8_t type, const Bytes& payload) {
    return drwHandleMessage(s, counters, type, {payload.data(), payload.size()}, now);
  }

  std::vector<Seen> sent() {
    std::vector<Seen> all;
    for (const testnet::Datagram& d : peer.drain(5)) {
      pppp::Datagram parsed;
      EXPECT_EQ(pppp::parseDatagram({d.bytes.data(), d.bytes.size()}, parsed), 0);
      all.push_back({parsed.type, Bytes(parsed.payload.begin(), parsed.payload.end())});
    }
    return all;
  }

  static std::vector<uint16_t> ackIndexes(const Seen& d) {
    std::vector<uint16_t> all;
    for (size_t i = 4; i + 1 < d.payload.size(); i += 2) {
      all.push_back(static_cast<uint16_t>((d.payload[i] << 8) | d.payload[i + 1]));
    }
    return all;
  }

  static std::vector<int32_t> indexes(const st_PPPP_PacketList& list) {
    std::vector<int32_t> all;
    for (const st_PPPP_Packet* p = list.first; p != nullptr; p = p->next) {
      all.push_back(p->index);
    }
    return all;
  }

  void putIn(st_PPPP_PacketList& list, std::initializer_list<int32_t> indexesToPut,
             uint32_t sendTime = 0) {
    const uint8_t data[4] = {1, 2, 3, 4};
    for (int32_t i : indexesToPut) {
      st_PPPP_Packet* p = LL_NewPacket(i, data, sizeof(data));
      p->sendTime = sendTime;
      LL_Put(&list, p);
    }
  }

  int countOf(const std::vector<Seen>& all, uint8_t type) {
    int n = 0;
    for (const Seen& d : all) {
      n += d.type == type ? 1 : 0;
    }
    return n;
  }
};

TEST_F(DrwEngine, AnAcknowledgementFreesItsPacketAndPresumesEarlierOnesLost) {
  putIn(s.LL_Sent[1], {7, 8, 10, 11});
  receive(MSG_DRW_ACK, ack(1, {10}));
  EXPECT_EQ(indexes(s.LL_Sent[1]), (std::vector<int32_t>{11}));
  EXPECT_EQ(indexes(s.LL_ToSend[1]), (std::vector<int32_t>{7, 8}));
  // An acknowledgement of a packet waiting in LL_ToSend frees it there.
  receive(MSG_DRW_ACK, ack(1, {8}));
  EXPECT_EQ(indexes(s.LL_ToSend[1]), (std::vector<int32_t>{7}));
}

TEST_F(DrwEngine, FirstAlgorithmWidensItsWindowAfterWellFilledAcknowledgements) {
  putIn(s.LL_Sent[0], {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  receive(MSG_DRW_ACK, ack(0, {1, 2, 3, 4, 5, 6, 7}));  // 7 is not above 0.7 x 10
  EXPECT_EQ(s.SlidWindowSizeOffSet[0], 0);
  receive(MSG_DRW_ACK, ack(0, {8, 9, 10, 11, 12, 13, 14, 15}));  // 8 is
  EXPECT_EQ(s.SlidWindowSizeOffSet[0], 1);
  s.SlidWindowSizeOffSet[0] = 100;
  putIn(s.LL_Sent[0], {20});
  std::vector<uint16_t> many(80, 20);
  receive(MSG_DRW_ACK, ack(0, many));  // int(100 x 1.2) + 1 = 121, capped
  EXPECT_EQ(s.SlidWindowSizeOffSet[0], 110);
}

TEST_F(DrwEngine, Algorithm1LearnsItsSendPeriodFromTheQuickestAcknowledgement) {
  useAlgo1();
  putIn(s.LL_Sent[2], {5}, /*sendTime=*/1000);
  now.ms = 1003;
  receive(MSG_DRW_ACK, ack(2, {5}));
  EXPECT_EQ(s.nSendInterval_ms, 4);
  putIn(s.LL_Sent[2], {6}, PPPP_SENT_MORE_THAN_ONCE);
  now.ms = 1004;
  receive(MSG_DRW_ACK, ack(2, {6}));  // a packet sent twice tells nothing
  EXPECT_EQ(s.nSendInterval_ms, 4);
  // Presumed losses narrow algorithm 1's window by one each.
  s.SlidWindowSizeOffSet[2] = 50;
  putIn(s.LL_Sent[2], {7, 8, 9, 10}, 1000);
  receive(MSG_DRW_ACK, ack(2, {10}));
  EXPECT_EQ(s.SlidWindowSizeOffSet[2], 47);
}

TEST_F(DrwEngine, ReceivedPacketsAreAcknowledgedInBatches) {
  // First algorithm: the 79th queued index sends the batch at once.
  for (uint16_t i = 0; i < 78; ++i) {
    receive(MSG_DRW, drw(0, i));
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(s.nAckCount[0], 78);
  EXPECT_EQ(receive(MSG_DRW, drw(0, 78)), 1u);
  std::vector<Seen> out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, MSG_DRW_ACK);
  const std::vector<uint16_t> acked = ackIndexes(out[0]);
  ASSERT_EQ(acked.size(), 79u);
  EXPECT_EQ(acked.front(), 0);
  EXPECT_EQ(acked.back(), 78);
  EXPECT_EQ(s.nAckCount[0], 0);
  EXPECT_EQ(s.LL_Recv[0].count, 79u);

  // A send turn sends what is queued.
  receive(MSG_DRW, drw(0, 79));
  drwSendTurnOrigin(s, now);
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ackIndexes(out[0]), (std::vector<uint16_t>{79}));
}

TEST_F(DrwEngine, Algorithm1AcknowledgesEvery17) {
  useAlgo1();
  for (uint16_t i = 0; i < 17; ++i) {
    receive(MSG_DRW, drw(3, i));
  }
  const std::vector<Seen> out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ackIndexes(out[0]).size(), 17u);
}

TEST_F(DrwEngine, WhatIsReceivedIsKeptOnceAndInOrder) {
  receive(MSG_DRW, drw(1, 2));
  receive(MSG_DRW, drw(1, 0));
  receive(MSG_DRW, drw(1, 2));  // a duplicate is acknowledged again, kept once
  EXPECT_EQ(indexes(s.LL_Recv[1]), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(s.nAckCount[1], 3);
  EXPECT_EQ(s.LL_Recv[1].bytes, 16u);

  s.nReadIndex[1] = 5;          // 0..4 already read
  receive(MSG_DRW, drw(1, 4));  // acknowledged, not kept
  EXPECT_EQ(indexes(s.LL_Recv[1]), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(s.nAckCount[1], 4);
}

TEST_F(DrwEngine, EmptyOrUnwantedPacketsAreDroppedUnacknowledged) {
  receive(MSG_DRW, drw(0, 0, 0));  // a head without data
  EXPECT_EQ(s.nAckCount[0], 0);
  EXPECT_EQ(s.LL_Recv[0].count, 0u);
  EXPECT_EQ(s.drops.nUnacked, 1u);

  // A receive list above 131,072 bytes takes only the packet the reader waits for.
  s.nReadIndex[2] = 0;
  for (uint16_t i = 1; i <= 129; ++i) {
    receive(MSG_DRW, drw(2, i, 1024));
    drwFlushAcks(s, 2);
  }
  ASSERT_GT(s.LL_Recv[2].bytes, PPPP_RECV_LIST_LIMIT);
  receive(MSG_DRW, drw(2, 130, 1024));
  EXPECT_EQ(s.LL_Recv[2].count, 129u);
  EXPECT_EQ(s.nAckCount[2], 0);
  receive(MSG_DRW, drw(2, 0, 1024));
  EXPECT_EQ(s.LL_Recv[2].count, 130u);
  EXPECT_EQ(s.nAckCount[2], 1);
  sent();
}

TEST_F(DrwEngine, BadChannelsAndOversizedAcknowledgementsCloseTheSession) {
  struct Row {
    const char* name;
    uint8_t type;
    Bytes payload;
    bool closes;
  };
  const std::vector<Row> rows = {
      {"data on channel 4", MSG_DRW, drw(4, 1), true},
      {"data on channel 255", MSG_DRW, drw(255, 1), true},
      {"acknowledgement on channel 4", MSG_DRW_ACK, ack(4, {1}), true},
      {"82 indexes", MSG_DRW_ACK, ack(0, std::vector<uint16_t>(82, 1)), true},
      {"81 indexes", MSG_DRW_ACK, ack(0, std::vector<uint16_t>(81, 1)), false},
      {"MSG_CLOSE", MSG_CLOSE, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PPPP_Session_ResetRecord(s);
    s.Skt = own.fd();
    s.RemoteAddr = peer.address();
    receive(row.type, row.payload);
    EXPECT_EQ(s.bClosed_Remote != 0, row.closes);
    EXPECT_EQ(s.bExit_DRW != 0, row.closes);
  }
}

// Malformed datagrams from the peer are dropped and counted and change nothing.
TEST_F(DrwEngine, MalformedDatagramsChangeNothing) {
  putIn(s.LL_Sent[0], {1, 2, 3});
  const std::vector<std::pair<uint8_t, Bytes>> bad = {
      {MSG_DRW, {0xD1, 0}},                  // shorter than the head
      {MSG_DRW, {0xD0, 0, 0, 1, 9, 9}},      // wrong head byte
      {MSG_DRW_ACK, {0xD1}},                 // shorter than the head
      {MSG_DRW_ACK, {0xAA, 0, 0, 1, 0, 2}},  // wrong head byte
      {MSG_DRW_ACK, ack(0, {2, 3}, 5)},      // announces 5 indexes, carries 2
      {MSG_DRW_ACK, ack(0, {3}, 2)},
  };
  for (const auto& [type, payload] : bad) {
    receive(type, payload);
  }
  EXPECT_EQ(s.drops.nMalformed, bad.size());
  EXPECT_EQ(indexes(s.LL_Sent[0]), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(s.LL_ToSend[0].count, 0u);
  EXPECT_EQ(s.LL_Recv[0].count, 0u);
  EXPECT_EQ(s.bExit_DRW, 0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(DrwEngine, KeepAlivesAreAnsweredAndTheFirstAlgorithmResendsOnThem) {
  putIn(s.LL_Sent[0], {1, 2, 3, 4});
  counters.nAlive = 2;
  receive(MSG_ALIVE, {});
  EXPECT_EQ(counters.nAlive, 0u);
  // Budget 3: halved after each ordinary move, so two packets go back.
  EXPECT_EQ(indexes(s.LL_ToSend[0]), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(indexes(s.LL_Sent[0]), (std::vector<int32_t>{3, 4}));
  std::vector<Seen> out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, MSG_ALIVE_ACK);

  counters.nAlive = 3;
  receive(MSG_ALIVE_ACK, {});
  EXPECT_EQ(counters.nAlive, 0u);

  useAlgo1();
  receive(MSG_ALIVE, {});
  EXPECT_EQ(indexes(s.LL_Sent[0]),
            (std::vector<int32_t>{3, 4}));  // algorithm 1 resends on its own schedule
}

TEST_F(DrwEngine, AReadyMessageAfterTheSetUpMakesTheClientSayItIsAlive) {
  receive(MSG_P2P_RDY, {});
  std::vector<Seen> out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, MSG_ALIVE);
  s.bCorD = 1;
  receive(MSG_P2P_RDY, {});
  EXPECT_TRUE(sent().empty());
}

// First algorithm, silent peer: keep-alives at the 1st, 51st, 101st and 151st
// receive time-out (40 ms each: about 0, 2, 4 and 6 s), time-out with the fourth.
TEST_F(DrwEngine, FirstAlgorithmKeepAliveScheduleAndTimeOut) {
  std::vector<int> aliveAt;
  for (int t = 0; t < 200 && !s.bExit_DRW; ++t) {
    drwPeriodicOrigin(s, counters, PPPP_RECV_TIMEOUT);
    if (countOf(sent(), MSG_ALIVE) == 1) {
      aliveAt.push_back(t);
    }
  }
  EXPECT_EQ(aliveAt, (std::vector<int>{0, 50, 100, 150}));
  EXPECT_EQ(s.bClosed_Timeout, 1);
  EXPECT_EQ(s.bExit_DRW, 1);
}

TEST_F(DrwEngine, FirstAlgorithmPeerTrafficPostponesTheTimeOut) {
  for (int t = 0; t < 140; ++t) {
    drwPeriodicOrigin(s, counters, PPPP_RECV_TIMEOUT);
  }
  receive(MSG_DRW_ACK, ack(0, {}));  // any DRW traffic resets both counters
  for (int t = 0; t < 140; ++t) {
    drwPeriodicOrigin(s, counters, PPPP_RECV_TIMEOUT);
  }
  EXPECT_EQ(s.bClosed_Timeout, 0);
  drwPeriodicOrigin(s, counters, 0);  // a handled message is no time-out
  EXPECT_EQ(counters.nTimeout, 140);
}

// Algorithm 1, silent peer: a keep-alive every 200 idle runs (5 ms each:
// about once a second), time-out with the seventh.
TEST_F(DrwEngine, Algorithm1KeepAliveScheduleAndTimeOut) {
  useAlgo1();
  std::vector<int> aliveAt;
  for (int t = 0; t < 2000 && !s.bExit_DRW; ++t) {
    drwPeriodicAlgo1(s, counters, PPPP_RECV_TIMEOUT, now);
    if (t % 200 == 199) {
      if (countOf(sent(), MSG_ALIVE) == 1) {
        aliveAt.push_back(t);
      }
    }
  }
  EXPECT_EQ(aliveAt, (std::vector<int>{199, 399, 599, 799, 999, 1199, 1399}));
  EXPECT_EQ(s.bClosed_Timeout, 1);
}

TEST_F(DrwEngine, Algorithm1PeriodicWorkResendsOnePacketPerChannel) {
  useAlgo1();
  putIn(s.LL_Sent[0], {1, 2, 3});
  putIn(s.LL_Sent[3], {9});
  counters.nLastRunSec = now.sec;
  drwPeriodicAlgo1(s, counters, 0, now);  // busy, same second: nothing runs
  EXPECT_EQ(s.LL_ToSend[0].count, 0u);
  EXPECT_EQ(counters.nRuns, 0u);
  drwPeriodicAlgo1(s, counters, PPPP_RECV_SOCKET_ERROR, now);  // runs, but resends nothing
  EXPECT_EQ(s.LL_ToSend[0].count, 0u);
  EXPECT_EQ(counters.nRuns, 1u);
  drwPeriodicAlgo1(s, counters, PPPP_RECV_TIMEOUT, now);
  EXPECT_EQ(indexes(s.LL_ToSend[0]), (std::vector<int32_t>{1}));
  EXPECT_EQ(indexes(s.LL_ToSend[3]), (std::vector<int32_t>{9}));
  DrwTime later = now;
  later.sec += 2;  // busy, but more than a second since the last run
  drwPeriodicAlgo1(s, counters, 0, later);
  EXPECT_EQ(indexes(s.LL_ToSend[0]), (std::vector<int32_t>{1, 2}));
}

TEST_F(DrwEngine, FirstAlgorithmSendsOneRunOfConsecutivePacketsPerTurn) {
  putIn(s.LL_ToSend[0], {5, 6, 7, 10, 11});
  drwSendTurnOrigin(s, now);
  EXPECT_EQ(indexes(s.LL_Sent[0]), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(indexes(s.LL_ToSend[0]), (std::vector<int32_t>{10, 11}));
  std::vector<Seen> out = sent();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].type, MSG_DRW);
  EXPECT_EQ(out[0].payload[3], 5);
  drwSendTurnOrigin(s, now);
  EXPECT_EQ(indexes(s.LL_Sent[0]), (std::vector<int32_t>{5, 6, 7, 10, 11}));
}

TEST_F(DrwEngine, FirstAlgorithmWindowStopsAndShrinks) {
  // Window 10: the 11th packet in flight ends the turn.
  for (int32_t i = 0; i < 20; ++i) {
    putIn(s.LL_ToSend[1], {i});
  }
  drwSendTurnOrigin(s, now);
  EXPECT_EQ(s.LL_Sent[1].count, 11u);
  sent();

  // A run that reaches past the window from the oldest packet in flight
  // shrinks the window to 0.8 of itself.
  PPPP_Session_ResetRecord(s);
  s.Skt = own.fd();
  s.RemoteAddr = peer.address();
  s.SlidWindowSizeOffSet[1] = 50;
  putIn(s.LL_Sent[1], {0});
  putIn(s.LL_ToSend[1], {70, 90});
  drwSendTurnOrigin(s, now);
  EXPECT_EQ(indexes(s.LL_Sent[1]), (std::vector<int32_t>{0, 70}));
  EXPECT_EQ(s.SlidWindowSizeOffSet[1], 40);
  sent();
}

TEST_F(DrwEngine, SendersKeepToTheInFlightLimits) {
  const uint8_t byte = 7;
  for (int i = 0; i < 300; ++i) {
    drwWriteBlock(s, 0, &byte, 1);
  }
  s.SlidWindowSizeOffSet[0] = 110;
  drwSendTurnOrigin(s, now);
  EXPECT_EQ(s.LL_ToSend[0].count + s.LL_Sent[0].count, 256u);
  EXPECT_EQ(s.LL_Write[0].count, 44u);
  sent();

  PPPP_Session_ResetRecord(s);
  s.Skt = own.fd();
  s.RemoteAddr = peer.address();
  useAlgo1();
  for (int i = 0; i < 300; ++i) {
    drwWriteBlock(s, 0, &byte, 1);
  }
  s.SlidWindowSizeOffSet[0] = 110;
  drwSendStepAlgo1(s, now);
  EXPECT_EQ(s.LL_ToSend[0].count + s.LL_Sent[0].count, 128u);
  EXPECT_EQ(s.LL_Sent[0].count, 121u);  // window 120 spans 121 indexes
  sent();
}

TEST_F(DrwEngine, Algorithm1WindowIsASpanOfIndexesAndGrowsEachStep) {
  useAlgo1();
  s.SlidWindowSizeOffSet[0] = 0;
  putIn(s.LL_Sent[0], {0, 3});
  putIn(s.LL_ToSend[0], {11, 12});
  drwSendStepAlgo1(s, now);  // offset becomes 1: window 11, 11 is within it, 12 is not
  EXPECT_EQ(s.SlidWindowSizeOffSet[0], 1);
  EXPECT_EQ(indexes(s.LL_Sent[0]), (std::vector<int32_t>{0, 3, 11}));
  EXPECT_EQ(s.nLastSend_ms, now.ms);
  drwSendStepAlgo1(s, now);  // window 12
  EXPECT_EQ(indexes(s.LL_Sent[0]), (std::vector<int32_t>{0, 3, 11, 12}));
  sent();
  for (int i = 0; i < 200; ++i) {
    drwSendStepAlgo1(s, now);
  }
  EXPECT_EQ(s.SlidWindowSizeOffSet[0], 110);
}

TEST_F(DrwEngine, Algorithm1MarksResentPackets) {
  useAlgo1();
  putIn(s.LL_ToSend[0], {1});
  now.ms = 5000;
  drwSendStepAlgo1(s, now);
  ASSERT_NE(s.LL_Sent[0].first, nullptr);
  EXPECT_EQ(s.LL_Sent[0].first->sendTime, 5000u);
  LL_Put(&s.LL_ToSend[0], LL_RemoveAt(&s.LL_Sent[0], 0));
  drwSendStepAlgo1(s, now);
  EXPECT_EQ(s.LL_Sent[0].first->sendTime, PPPP_SENT_MORE_THAN_ONCE);
  sent();
}

TEST_F(DrwEngine, SendTurnsCutStagedBytesIntoAPacket) {
  std::memcpy(s.WriteBuf[2], "hello", 5);
  s.nWriteBufSize[2] = 5;
  s.nWriteIndex[2] = 40;
  drwSendTurnOrigin(s, now);
  EXPECT_EQ(s.nWriteBufSize[2], 0);
  EXPECT_EQ(s.nWriteIndex[2], 41);
  const std::vector<Seen> out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].payload, (Bytes{0xD1, 2, 0, 40, 'h', 'e', 'l', 'l', 'o'}));
}

// A writer far ahead of the network loses nothing, however long its queue.
TEST_F(DrwEngine, AWriteQueueLongerThanAThirdOfTheIndexSpaceKeepsEveryPacket) {
  const uint8_t byte = 1;
  for (int i = 0; i < 30000; ++i) {
    ASSERT_EQ(drwWriteBlock(s, 0, &byte, 1), 1);
  }
  EXPECT_EQ(s.LL_Write[0].count, 30000u);
  int32_t expected = 0;
  for (const st_PPPP_Packet* p = s.LL_Write[0].first; p != nullptr; p = p->next, ++expected) {
    ASSERT_EQ(p->index, expected);
  }
}

TEST_F(DrwEngine, RunningOutOfMemoryStopsTheSession) {
  s.allocatePacket = [](size_t) -> void* { return nullptr; };
  receive(MSG_DRW, drw(0, 0));
  EXPECT_EQ(s.bClosed_NoMemory, 1);
  EXPECT_EQ(s.bExit_DRW, 1);
  PPPP_Session_ResetRecord(s);
  s.Skt = own.fd();
  s.RemoteAddr = peer.address();
  s.allocatePacket = [](size_t) -> void* { return nullptr; };
  s.nWriteBufSize[0] = 3;
  drwSendTurnOrigin(s, now);
  EXPECT_EQ(s.bClosed_NoMemory, 1);
  sent();
}

// The reader's wait at a gap is timed per channel, in whole seconds.
TEST_F(DrwEngine, AGapTimesOutAfterSixSecondsOnItsOwnChannel) {
  uint8_t out[64];
  uint32_t copied = 0;
  putIn(s.LL_Recv[0], {1});  // index 0 is missing
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 0, out, 64, copied, 100), ReadTurn::Gap);
  EXPECT_EQ(s.tGapStart[0], 100);
  EXPECT_EQ(s.tGapStart[1], 0);
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 0, out, 64, copied, 105), ReadTurn::Gap);
  EXPECT_EQ(s.bClosed_Timeout, 0);

  // Another channel meeting a gap later starts its own clock.
  putIn(s.LL_Recv[1], {1});
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 1, out, 64, copied, 120), ReadTurn::Gap);
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 1, out, 64, copied, 121), ReadTurn::Gap);
  EXPECT_EQ(s.bClosed_Timeout, 0);

  EXPECT_EQ(PPPP_Session_ReadTurn(s, 0, out, 64, copied, 106), ReadTurn::GapTimedOut);
  EXPECT_EQ(s.bClosed_Timeout, 1);
  EXPECT_EQ(copied, 0u);
}

TEST_F(DrwEngine, ReadingInOrderClearsTheGapClock) {
  uint8_t out[64];
  uint32_t copied = 0;
  putIn(s.LL_Recv[0], {1});
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 0, out, 64, copied, 100), ReadTurn::Gap);
  putIn(s.LL_Recv[0], {0});
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 0, out, 2, copied, 110), ReadTurn::Took);
  EXPECT_EQ(s.tGapStart[0], 0);
  EXPECT_EQ(copied, 2u);
  EXPECT_EQ(s.nReadIndex[0], 1);
  EXPECT_EQ(s.nReadBufSize[0] - s.nReadBufPos[0], 2);  // the rest of the packet is staged
  s.nReadBufPos[0] = s.nReadBufSize[0];                // (read by the caller's next read)
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 0, out, 64, copied, 200), ReadTurn::Took);
  EXPECT_EQ(PPPP_Session_ReadTurn(s, 0, out, 64, copied, 200), ReadTurn::Empty);
}

}  // namespace
