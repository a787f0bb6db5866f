// The session API on the real session table: result codes and their order,
// staging of writes and reads, buffer sizes, reset, session information, the
// library-wide switches. Sessions here have a socket but no DRW threads
// unless a test starts them, so nothing moves unless the test moves it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "fixtures/net/UdpSocket.h"
#include "fixtures/pppp/SessionPair.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_DRW.h"
#include "sdk/pppp/PPPP_Session.h"

using namespace pppptest;

namespace {

// Calls the session API and compares its result codes, then looks straight into gSession and gPPPP
// for the effect. The SessionApi fixture initialises the library before each test and shuts it
// down afterwards; its idle() helper opens a session aimed at a local peer socket and returns the
// handle. Received data is faked by appending packets to a channel's receive list, and failures by
// setting the session's closing flags under gSessionMutex. Queued packets are compared by their
// index in list order, an empty list giving an empty vector.
std::vector<int32_t> indexesOf(const st_PPPP_PacketList& list) {
  std::vector<int32_t> all;
  for (const st_PPPP_Packet* p = list.first; p != nullptr; p = p->next) {
    all.push_back(p->index);
  }
  return all;
}

// Puts a received packet with `size` bytes of `fill` into a channel's receive list.
void deliver(int h, uint8_t ch, uint16_t index, uint32_t size, uint8_t fill) {
  std::vector<uint8_t> data(size, fill);
  // One test delivers from a second thread while a read is waiting, so the list is changed under
  // the session lock. Nothing here wakes that reader; the caller has to do it.
  std::lock_guard lock(gSessionMutex);
  LL_Put(&gSession[h].LL_Recv[ch], LL_NewPacket(index, data.data(), size));
}

class SessionApi : public ::testing::Test {
 protected:
  testnet::UdpSocket peer;
  // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on an uninitialised
  // library.
  void SetUp() override { ASSERT_EQ(PPPP_Initialize("test"), 0); }
  void TearDown() override { PPPP_DeInitialize(); }
  int idle(uint8_t algo = 1) { return idleSession(openSessionSocket(), peer.address(), algo); }
};

// Uses plain TEST instead of the fixture, because the fixture would initialise the library.
TEST(SessionApiNotInitialised, EveryCallSaysSo) {
  char buf[8] = {};
  int len = 8;
  uint32_t size = 0;
  uint8_t flag = 0;
  st_PPPP_SessionInfo info;
  EXPECT_EQ(PPPP_DeInitialize(), -1);
  EXPECT_EQ(PPPP_Close(0), -1);
  EXPECT_EQ(PPPP_ForceClose(0), -1);
  EXPECT_EQ(PPPP_GetSessionInfo(0, &info), -1);
  EXPECT_EQ(PPPP_ChannelWrite(0, 0, buf, 1), -1);
  EXPECT_EQ(PPPP_ChannelRead(0, 0, buf, &len, 0), -1);
  EXPECT_EQ(PPPP_ChannelBufferSize(0, 0, &size, &size), -1);
  EXPECT_EQ(PPPP_ResetBuffer(0, 1), -1);
  EXPECT_EQ(PPPP_LoginStatus_Check(&flag), -1);
  EXPECT_EQ(PPPP_Listen_Break(), -1);
  EXPECT_EQ(PPPP_Connect_BreakAll(), -1);
  EXPECT_EQ(PPPP_SetRelayService(0), -1);
  // These three do not look at the flag.
  EXPECT_EQ(PPPP_GetAPIVersion(), 0x03000306u);
  EXPECT_EQ(PPPP_SetUDPPortRange(10000, 10064), 0);
  EXPECT_EQ(PPPP_Initialize(nullptr), -5);
  // The port range is global and was really set above. It is cleared because the port-range test
  // expects 0 from PPPP_NextUDPPort before it sets a range.
  gPPPP.nPortLow = gPPPP.nPortHigh = gPPPP.nPortNext = 0;
}

TEST_F(SessionApi, InitialiseTwiceIsHarmlessAndFillsTheDefaults) {
  EXPECT_EQ(PPPP_Initialize("again"), 0);
  EXPECT_STREQ(gNetInfo.MyLanIP, "0.0.0.0");
  EXPECT_STREQ(gNetInfo.MyWanIP, "0.0.0.0");
  ASSERT_NE(gPPPP.pServerMap, nullptr);
  // No session has been opened yet, so each slot must show its free state: no socket (-1) and both
  // results at 1.
  for (const st_PPPP_Session& s : gSession) {
    EXPECT_EQ(s.Skt, -1);
    EXPECT_EQ(s.P2PReqResult, 1);
    EXPECT_EQ(s.LoginResult, 1);
  }
}

TEST_F(SessionApi, ArgumentsAndHandlesAreChecked) {
  const int h = idle();
  char buf[8] = {};
  int len = 8;
  uint32_t size = 0;
  st_PPPP_SessionInfo info;
  struct Row {
    const char* name;
    std::function<int()> call;
    int expected;
  };
  // Bad arguments give -5 and bad handles -11, whether the handle is out of range or names a free
  // slot. h + 1 is free because this test opens only one session.
  const std::vector<Row> rows = {
      {"write on channel 4", [&] { return PPPP_ChannelWrite(h, 4, buf, 1); }, -5},
      {"write null data", [&] { return PPPP_ChannelWrite(h, 0, nullptr, 1); }, -5},
      {"write length 0", [&] { return PPPP_ChannelWrite(h, 0, buf, 0); }, -5},
      {"write negative length", [&] { return PPPP_ChannelWrite(h, 0, buf, -3); }, -5},
      {"read on channel 4",
       [&] {
         // Failed reads elsewhere in this file leave len at 0, and a length of 0 is itself
         // answered with -5. Setting 8 first makes sure the -5 comes from the channel.
         len = 8;
         return PPPP_ChannelRead(h, 4, buf, &len, 0);
       },
       -5},
      {"read null buffer",
       [&] {
         len = 8;
         return PPPP_ChannelRead(h, 0, nullptr, &len, 0);
       },
       -5},
      {"read null length", [&] { return PPPP_ChannelRead(h, 0, buf, nullptr, 0); }, -5},
      {"read length 0",
       [&] {
         len = 0;
         return PPPP_ChannelRead(h, 0, buf, &len, 0);
       },
       -5},
      {"buffer size on channel 4", [&] { return PPPP_ChannelBufferSize(h, 4, &size, &size); }, -5},
      {"info into null", [&] { return PPPP_GetSessionInfo(h, nullptr); }, -5},
      {"reset channel 0", [&] { return PPPP_ResetBuffer(h, 0); }, -5},
      {"reset channel 4", [&] { return PPPP_ResetBuffer(h, 4); }, -5},
      {"write handle 64", [&] { return PPPP_ChannelWrite(64, 0, buf, 1); }, -11},
      {"write handle -1", [&] { return PPPP_ChannelWrite(-1, 0, buf, 1); }, -11},
      {"info handle 64", [&] { return PPPP_GetSessionInfo(64, &info); }, -11},
      {"buffer size of a free slot", [&] { return PPPP_ChannelBufferSize(h + 1, 0, &size, &size); },
       -11},
      {"reset a free slot", [&] { return PPPP_ResetBuffer(h + 1, 1); }, -11},
      {"close handle 64", [&] { return PPPP_Close(64); }, -11},
      {"close a free slot", [&] { return PPPP_Close(h + 1); }, -11},
      {"force-close a free slot", [&] { return PPPP_ForceClose(h + 1); }, -11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), row.expected);
  }
  // Reads with a bad handle are checked apart from the table because they must also set len to 0,
  // so a caller never takes old buffer content for data.
  len = 8;
  EXPECT_EQ(PPPP_ChannelRead(64, 0, buf, &len, 0), -11);
  EXPECT_EQ(len, 0);
  len = 8;
  EXPECT_EQ(PPPP_ChannelRead(h + 1, 0, buf, &len, 0), -11);
  EXPECT_EQ(len, 0);
}

// Failure flags answer in the documented order; reads look only at the local ones.
TEST_F(SessionApi, FailureFlagsAnswerInOrder) {
  const int h = idle();
  st_PPPP_Session& s = gSession[h];
  char buf[8] = {};
  uint32_t size = 0;
  st_PPPP_SessionInfo info;
  struct Row {
    const char* name;
    uint8_t local, noMemory, timeout, remote;
    int writeResult, readResult;
  };
  // Each row adds a flag that outranks those before it: for writes, local (-14) beats no memory
  // (-20), which beats time-out (-13), which beats remote (-12). Reads here find nothing received
  // and do not wait, so a remote or time-out flag alone leaves them at -3.
  const std::vector<Row> rows = {
      {"remote", 0, 0, 0, 1, -12, -3},
      {"time-out and remote", 0, 0, 1, 1, -13, -3},
      {"no memory and both", 0, 1, 1, 1, -20, -20},
      {"local and all", 1, 1, 1, 1, -14, -14},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      // All four flags are written for each row, so nothing carries over from the row before.
      std::lock_guard lock(gSessionMutex);
      s.bClosed_Local = row.local;
      s.bClosed_NoMemory = row.noMemory;
      s.bClosed_Timeout = row.timeout;
      s.bClosed_Remote = row.remote;
    }
    EXPECT_EQ(PPPP_ChannelWrite(h, 0, buf, 1), row.writeResult);
    EXPECT_EQ(PPPP_ChannelBufferSize(h, 0, &size, &size), row.writeResult);
    EXPECT_EQ(PPPP_GetSessionInfo(h, &info), row.writeResult);
    int len = 8;
    EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 0), row.readResult);
    EXPECT_EQ(len, 0);
  }
}

TEST_F(SessionApi, SmallWritesAreStagedAndFullPacketsCut) {
  const int h = idle();
  st_PPPP_Session& s = gSession[h];
  std::vector<char> data(3000);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i);
  }
  EXPECT_EQ(PPPP_ChannelWrite(h, 1, data.data(), 100), 100);
  EXPECT_EQ(s.nWriteBufSize[1], 100);
  EXPECT_EQ(s.LL_Write[1].count, 0u);
  // 100 staged bytes plus 1000 new ones make 1100, more than the 1024 of a full packet: one packet
  // is cut and 1100 - 1024 = 76 bytes stay staged.
  EXPECT_EQ(PPPP_ChannelWrite(h, 1, data.data() + 100, 1000), 1000);
  EXPECT_EQ(s.LL_Write[1].count, 1u);
  EXPECT_EQ(s.LL_Write[1].first->size, 1024u);
  EXPECT_EQ(std::memcmp(s.LL_Write[1].first->data, data.data(), 1024), 0);
  EXPECT_EQ(s.nWriteBufSize[1], 76);
  EXPECT_EQ(std::memcmp(s.WriteBuf[1], data.data() + 1024, 76), 0);

  // 3000 = 2 x 1024 + 952, so packets 0 and 1 are queued, 952 bytes stay staged and the next
  // packet index is 2.
  EXPECT_EQ(PPPP_ChannelWrite(h, 2, data.data(), 3000), 3000);
  EXPECT_EQ(indexesOf(s.LL_Write[2]), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(std::memcmp(s.LL_Write[2].last->data, data.data() + 1024, 1024), 0);
  EXPECT_EQ(s.nWriteBufSize[2], 952);
  EXPECT_EQ(s.nWriteIndex[2], 2);

  // Exactly 1024 still fits the staging buffer.
  EXPECT_EQ(PPPP_ChannelWrite(h, 3, data.data(), 1024), 1024);
  EXPECT_EQ(s.nWriteBufSize[3], 1024);
  EXPECT_EQ(s.LL_Write[3].count, 0u);

  // waiting starts at 7 so that the 0 checked below must have been written by the call.
  uint32_t queued = 0, waiting = 7;
  EXPECT_EQ(PPPP_ChannelBufferSize(h, 2, &queued, &waiting), 0);
  EXPECT_EQ(queued, 2048u);  // staged bytes are not counted
  EXPECT_EQ(waiting, 0u);
}

TEST_F(SessionApi, AWriteThatRunsOutOfMemoryFailsTheSession) {
  const int h = idle();
  gSession[h].allocatePacket = [](size_t) -> void* { return nullptr; };
  // 2000 bytes are more than the staging buffer holds, so the write has to allocate a packet. A
  // write of up to 1024 bytes would only be staged and never meet the failing allocator.
  std::vector<char> data(2000, 'x');
  EXPECT_EQ(PPPP_ChannelWrite(h, 0, data.data(), 2000), -20);
  EXPECT_EQ(gSession[h].bExit_DRW, 1);
  // One byte would need no packet, yet it is refused too: the failure stays with the session.
  EXPECT_EQ(PPPP_ChannelWrite(h, 0, data.data(), 1), -20);
  uint32_t size = 0;
  EXPECT_EQ(PPPP_ChannelBufferSize(h, 0, &size, nullptr), -20);
}

TEST_F(SessionApi, ReadsAreServedInOrderAndFromTheStagedPacket) {
  const int h = idle();
  st_PPPP_Session& s = gSession[h];
  deliver(h, 0, 0, 1024, 'a');
  deliver(h, 0, 1, 1024, 'b');
  char buf[2048];
  // Taking 10 bytes moves the whole first packet out of the list into staging, which leaves 1014
  // bytes there and one packet queued.
  int len = 10;
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 0), 0);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(s.LL_Recv[0].count, 1u);
  uint32_t waiting = 0;
  EXPECT_EQ(PPPP_ChannelBufferSize(h, 0, nullptr, &waiting), 0);
  // Unlike the write side, the staged rest is counted here: 1014 + 1024 = 2038.
  EXPECT_EQ(waiting, 2048u - 10);

  len = 1014;  // served from the staged packet: no packet taken
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 0), 0);
  EXPECT_EQ(len, 1014);
  EXPECT_EQ(buf[1013], 'a');
  EXPECT_EQ(s.LL_Recv[0].count, 1u);

  len = 2000;  // time-out 0: takes what is in order and stops at the first wait
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 0), 0);
  EXPECT_EQ(len, 1024);
  EXPECT_EQ(buf[1023], 'b');

  len = 5;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 0), -3);
  EXPECT_EQ(len, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  deliver(h, 0, 3, 100, 'd');  // 2 is missing: a gap
  len = 5;
  // Packet 3 has arrived, but a read never jumps a gap: it waits its 20 ms for packet 2 and gives
  // -3.
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 20), -3);
  deliver(h, 0, 2, 100, 'c');
  // 200 bytes span both packets, and they come out by index, 2 before 3, although 3 arrived first.
  len = 200;
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 0), 0);
  EXPECT_EQ(len, 200);
  EXPECT_EQ(buf[99], 'c');
  EXPECT_EQ(buf[100], 'd');
}

TEST_F(SessionApi, AReadWaitsItsTimeOutForTheRest) {
  const int h = idle();
  deliver(h, 1, 0, 500, 'h');
  char buf[1000];
  int len = 1000;
  const auto start = std::chrono::steady_clock::now();
  // Only 500 of the 1000 bytes asked for exist. The read waits out its time-out for the rest, then
  // returns 0 with len cut to 500, so a short read counts as success.
  EXPECT_EQ(PPPP_ChannelRead(h, 1, buf, &len, 1000), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(len, 500);
  EXPECT_GE(waited, std::chrono::milliseconds(990));
  EXPECT_LT(waited, std::chrono::milliseconds(5000));
}

TEST_F(SessionApi, AWaitingReadWakesWhenAPacketArrives) {
  const int h = idle();
  std::thread later([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    deliver(h, 2, 0, 64, 'w');
    // Delivering alone signals nobody. The mask has one bit per channel, so channel 2 is 1 << 2 =
    // 4.
    PPPP_Session_WakeReaders(gSession[h], 1u << 2);
  });
  char buf[64];
  int len = 64;
  EXPECT_EQ(PPPP_ChannelRead(h, 2, buf, &len, 5000), 0);
  EXPECT_EQ(len, 64);
  // A std::thread destroyed while joinable ends the program. The checks above are EXPECTs, so this
  // line is reached even when they fail.
  later.join();
}

TEST_F(SessionApi, AFailedSessionKeepsWhatWasReceivedUntilTheGap) {
  const int h = idle();
  deliver(h, 0, 0, 10, 'x');
  // Index 1 is left out, so only the 10 bytes of packet 0 can be read.
  deliver(h, 0, 2, 10, 'z');
  {
    std::lock_guard lock(gSessionMutex);
    gSession[h].bClosed_Remote = 1;
    gSession[h].bExit_DRW = 1;
  }
  char buf[64];
  int len = 64;
  // Unlike the flag-order test, this one also sets bExit_DRW and gives the read time to wait, and
  // the result is the remote close (-12) instead of -3. A failure code can therefore come with
  // valid bytes, and a caller must look at len as well.
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 100), -12);
  EXPECT_EQ(len, 10);  // the bytes before the gap
  {
    std::lock_guard lock(gSessionMutex);
    gSession[h].bClosed_Timeout = 1;
  }
  len = 64;
  // Packet 2 stays behind the gap, so len is 0, and the time-out flag now outranks the remote one.
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 100), -13);
  EXPECT_EQ(len, 0);
}

TEST_F(SessionApi, ResetBufferEmptiesOneChannel) {
  const int h = idle();
  st_PPPP_Session& s = gSession[h];
  std::vector<char> data(3000, 'r');
  // Each write of 3000 bytes leaves two queued packets and 952 staged bytes, so the reset has both
  // kinds to clear on channel 1, while channel 2 serves as the comparison.
  PPPP_ChannelWrite(h, 1, data.data(), 3000);
  PPPP_ChannelWrite(h, 2, data.data(), 3000);
  deliver(h, 1, 0, 100, 'q');
  s.nReadIndex[1] = 0;
  s.SlidWindowSizeOffSet[1] = 33;
  testing::internal::CaptureStdout();
  EXPECT_EQ(PPPP_ResetBuffer(h, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "PPPP_ResetBuffer SessionHandle=" + std::to_string(h) + " nChannel=1\n");
  EXPECT_EQ(s.LL_Write[1].count, 0u);
  EXPECT_EQ(s.LL_Recv[1].count, 0u);
  EXPECT_EQ(s.nWriteBufSize[1], 0);
  // The next packet cut on this channel goes on with index 2 instead of starting again at 0.
  EXPECT_EQ(s.nWriteIndex[1], 2);  // kept
  EXPECT_EQ(s.SlidWindowSizeOffSet[1], 33);
  EXPECT_EQ(s.LL_Write[2].count, 2u);  // other channels untouched
}

TEST_F(SessionApi, SessionInformation) {
  const int skt = openSessionSocket();
  const int h = idleSession(skt, peer.address());
  {
    std::lock_guard lock(gSessionMutex);
    // The session stores the moment of connecting, while the information reports the seconds since
    // then: 42, or 43 if the clock ticks in between.
    gSession[h].ConnectTime = PPPP_NowSec() - 42;
    gSession[h].bMode = 1;
    gSession[h].MyWanAddr = testnet::ipv4Address("203.0.113.9", 5000);
  }
  st_PPPP_SessionInfo info;
  // Filled with a pattern, so a field the call does not write cannot pass as zero, such as the
  // local address checked below.
  std::memset(&info, 0x77, sizeof(info));
  ASSERT_EQ(PPPP_GetSessionInfo(h, &info), 0);
  EXPECT_EQ(info.Skt, skt);
  EXPECT_EQ(info.RemoteAddr.sin_port, peer.address().sin_port);
  EXPECT_EQ(info.MyWanAddr.sin_port, htons(5000));
  EXPECT_EQ(info.MyLocalAddr.sin_addr.s_addr, 0u);
  EXPECT_NEAR(info.ConnectTime, 42, 1);
  // The number is padded to six digits: handle 7 gives "TEST-000007-XYZ".
  EXPECT_STREQ(info.DID, ("TEST-" + std::string(6 - std::to_string(h).size(), '0') +
                          std::to_string(h) + "-XYZ")
                             .c_str());
  EXPECT_EQ(info.bCorD, 0);
  EXPECT_EQ(info.bMode, 1);
}

TEST_F(SessionApi, SlotsAreTakenInTurnUntilAllAreInUse) {
  std::vector<int> handles;
  for (int i = 0; i < PPPP_MAX_SESSIONS; ++i) {
    const int h = PPPP_Session_Acquire();
    ASSERT_GE(h, 0);
    // A slot that is taken but has no socket yet holds -2, which keeps it apart from a free one
    // (-1).
    EXPECT_EQ(gSession[h].Skt, -2);
    handles.push_back(h);
  }
  EXPECT_EQ(PPPP_Session_Acquire(), -17);
  PPPP_Session_Release(handles[10]);
  EXPECT_EQ(gSession[handles[10]].Skt, -1);
  // With one free slot in the whole table, the search must find it wherever it starts.
  EXPECT_EQ(PPPP_Session_Acquire(), handles[10]);
  for (int h : handles) {
    PPPP_Session_Release(h);
  }
  // The search starts after the slot taken last.
  const int first = PPPP_Session_Acquire();
  const int second = PPPP_Session_Acquire();
  EXPECT_EQ(second, (first + 1) % PPPP_MAX_SESSIONS);
  PPPP_Session_Release(first);
  // The slot in first is free again but is not handed out at once: the search goes on behind
  // second. The modulo covers the step from the last slot back to 0.
  EXPECT_EQ(PPPP_Session_Acquire(), (second + 1) % PPPP_MAX_SESSIONS);
}

TEST_F(SessionApi, LoginStatusIsFreshForSixtySeconds) {
  uint8_t loggedIn = 9;
  EXPECT_EQ(PPPP_LoginStatus_Check(nullptr), -5);
  EXPECT_EQ(PPPP_LoginStatus_Check(&loggedIn), 0);
  EXPECT_EQ(loggedIn, 0);  // never logged in
  // The limit is inclusive: a login 60 seconds old still counts, one of 61 does not.
  gPPPP.tLastLogin = PPPP_NowSec() - 60;
  EXPECT_EQ(PPPP_LoginStatus_Check(&loggedIn), 0);
  EXPECT_EQ(loggedIn, 1);
  gPPPP.tLastLogin = PPPP_NowSec() - 61;
  EXPECT_EQ(PPPP_LoginStatus_Check(&loggedIn), 0);
  EXPECT_EQ(loggedIn, 0);
}

TEST_F(SessionApi, PortRangeHandsOutItsPortsInTurn) {
  EXPECT_EQ(PPPP_NextUDPPort(), 0);
  // The ends must lie at least 64 apart: 10063 - 10000 = 63 is refused and leaves no range set,
  // while 10064 is accepted and gives 65 ports, both ends included.
  EXPECT_EQ(PPPP_SetUDPPortRange(10000, 10063), -5);
  EXPECT_EQ(PPPP_NextUDPPort(), 0);
  EXPECT_EQ(PPPP_SetUDPPortRange(10000, 10064), 0);
  for (uint16_t p = 10000; p <= 10064; ++p) {
    ASSERT_EQ(PPPP_NextUDPPort(), p);
  }
  // After 10064 the next port is the lowest one again.
  EXPECT_EQ(PPPP_NextUDPPort(), 10000);
  EXPECT_EQ(PPPP_SetUDPPortRange(200, 100), 0);  // 16-bit: 100 - 200 is 65436
  gPPPP.nPortLow = gPPPP.nPortHigh = gPPPP.nPortNext = 0;
}

TEST_F(SessionApi, LibraryWideSwitches) {
  gPPPP.nListenCounter = 5;
  EXPECT_EQ(PPPP_Listen_Break(), 0);
  EXPECT_EQ(gPPPP.bListenBreak, 1);
  EXPECT_EQ(gPPPP.nListenCounter, 0u);
  EXPECT_EQ(PPPP_Connect_BreakAll(), 0);
  EXPECT_EQ(gPPPP.bConnectBreakAll, 1);
  EXPECT_EQ(PPPP_SetRelayService(1), 0);
  EXPECT_EQ(gPPPP.nRelayService, 1);
  // A running relay service is told to end and joined.
  {
    std::lock_guard lock(gPPPP.relayMutex);
    gPPPP.nSuperDeviceState = 2;
    gPPPP.hthread_SuperDevice = std::thread([] {
      while (gPPPP.nSuperDeviceState != 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  EXPECT_EQ(PPPP_SetRelayService(0), 0);
  // A thread object that is no longer joinable shows that the call joined the thread, not just
  // signalled it.
  EXPECT_FALSE(gPPPP.hthread_SuperDevice.joinable());
  EXPECT_EQ(gPPPP.nRelayService, 0);
}

}  // namespace
