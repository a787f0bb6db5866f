// The device layer's entry points without a camera: initialisation, argument
// checks, result codes, and a connect that fails before it reaches the
// network (no server list for the device).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "fixtures/device/DeviceClient.h"
#include "sdk/pppp/PPPP_API.h"

namespace {

using namespace devicetest;

tagAPP_SIGN noSign() { return tagAPP_SIGN{}; }

TEST(DeviceLayerApi, EntryPointsBeforeInit) {
  const tagAPP_SIGN sign = noSign();
  uint8_t byte = 0;
  int length = 1;
  EXPECT_EQ(APP_setServInfo("ABCD-000001-XYZ", "127.0.0.1"), APP_ERR_NOT_INITIALIZED);
  EXPECT_EQ(APP_connect("ABCD-000001-XYZ", nullptr, 0, &sign, 7, nullptr), APP_ERR_NOT_INITIALIZED);
  EXPECT_EQ(APP_disconnect("ABCD-000001-XYZ"), APP_ERR_NOT_INITIALIZED);
  EXPECT_EQ(APP_send("ABCD-000001-XYZ", nullptr, 256, &byte, 1, 127), APP_ERR_NOT_INITIALIZED);
  EXPECT_EQ(APPT_send("ABCD-000001-XYZ", &byte, 1, 31), APP_ERR_NOT_INITIALIZED);
  EXPECT_EQ(APPT_recv("ABCD-000001-XYZ", &byte, &length, 10, nullptr), APP_ERR_NOT_INITIALIZED);
  APP_deInit();  // nothing to do

  // These two need no initialisation.
  uint8_t digest[16];
  ASSERT_EQ(APP_md5("abc", 3, digest), 0);
  const uint8_t abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                           0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::memcmp(digest, abc, 16), 0);
  EXPECT_EQ(APP_md5(nullptr, 3, digest), -1);
  EXPECT_EQ(APP_md5("abc", 3, nullptr), -1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(APP_getVersion(), 0x01000B00u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TZ_P2PSDK v03000306 \n");
}

TEST(DeviceLayerApi, BadArgumentsAndUnknownDevices) {
  DeviceClient client;
  const tagAPP_SIGN sign = noSign();
  const uint8_t key[257] = {1};
  struct Case {
    const char* name;
    const char* did;
    int keyLen;
    const tagAPP_SIGN* sign;
    const char* hint;
  };
  const Case refused[] = {
      {"no sign", "ABCD-000001-XYZ", 0, nullptr, nullptr},
      {"key too long", "ABCD-000001-XYZ", 257, &sign, nullptr},
      {"negative key length", "ABCD-000001-XYZ", -1, &sign, nullptr},
      {"no device ID", nullptr, 0, &sign, nullptr},
      {"device ID of 20 characters", "ABCDEFGHIJ0123456789", 0, &sign, nullptr},
      {"hint of 32 characters", "ABCD-000001-XYZ", 0, &sign, "255.255.255.255.255.255.255.2555"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(APP_connect(c.did, key, c.keyLen, c.sign, 7, c.hint), APP_ERR_INVALID_PARAMETER);
  }
  uint8_t byte = 0;
  int length = 1;
  EXPECT_EQ(APP_send(nullptr, nullptr, 256, &byte, 1, 127), APP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(APP_send("ABCD-000001-XYZ", nullptr, 256, &byte, 1, 2), APP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(APP_send("ABCD-000001-XYZ", nullptr, 256, nullptr, 4, 127), APP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(APP_send("ABCD-000001-XYZ", nullptr, 256, &byte, 1, 127), APP_ERR_NO_SUCH_DEVICE);
  EXPECT_EQ(APP_disconnect(nullptr), APP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(APP_disconnect("ABCD-000001-XYZ"), APP_ERR_NO_SUCH_DEVICE);
  EXPECT_EQ(APPT_send(nullptr, &byte, 1, 31), APP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(APPT_send("ABCD-000001-XYZ", &byte, 1, 31), APP_ERR_NO_SUCH_DEVICE);
  EXPECT_EQ(APPT_recv("ABCD-000001-XYZ", &byte, &length, 10, nullptr), APP_ERR_NO_SUCH_DEVICE);
  EXPECT_EQ(APP_sendSign("ABCD-000001-XYZ", nullptr), APP_ERR_INVALID_PARAMETER);
}

// A device without a server list: the connect fails in the P2P library at
// once, and the failure arrives only as status reports from the connect
// thread. The record stays, is refreshed by the next connect, and goes
// without a report.
TEST(DeviceLayerApi, FailedConnectIsReportedAndTheRecordStays) {
  DeviceClient client;
  const std::string did = "ABCDEFGHI0123456789";  // 19 characters: the longest accepted
  const tagAPP_SIGN sign = noSign();
  ASSERT_EQ(APP_connect(did.c_str(), nullptr, 0, &sign, 7, nullptr), 0);
  EXPECT_EQ(client.waitStatuses(did, 2, 30000),
            (std::vector<int32_t>{E_CONN_STATUS_CONNECTING, E_CONN_STATUS_TIMEOUT}));
  for (const StatusReport& s : client.statuses(did)) {
    EXPECT_NE(s.thread, std::this_thread::get_id()) << "reported by the connect thread";
    EXPECT_EQ(s.size, 56u);
    EXPECT_TRUE(s.subDevIdNull);
    EXPECT_EQ(s.subDevIndex, 127);
    EXPECT_EQ(s.mode, 0);
  }
  uint8_t byte = 0;
  EXPECT_EQ(APP_send(did.c_str(), nullptr, 256, &byte, 1, 127), APP_ERR_NO_SESSION);
  EXPECT_EQ(APPT_send(did.c_str(), &byte, 1, 31), APP_ERR_NO_SUCH_DEVICE);

  const uint8_t key[3] = {'k', 'e', 'y'};
  const tagAPP_SIGN signed1 = makeSign("key", 1);
  ASSERT_EQ(APP_connect(did.c_str(), key, 3, &signed1, 2, "127.0.0.1"), 0)
      << "a record without session connects again";
  EXPECT_EQ(client.waitStatuses(did, 4, 30000).size(), 4u);
  EXPECT_EQ(APP_disconnect(did.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(client.statuses(did).size(), 4u)
      << "no report for a connection that never had a session";
  EXPECT_EQ(APP_disconnect(did.c_str()), APP_ERR_NO_SUCH_DEVICE);
}

// An application that connects again as soon as it hears of the failure
// does so on the reporting thread, while the failed attempt's thread is
// still winding up: the new connect must still be made, not taken as part
// of the attempt that has already failed.
TEST(DeviceLayerApi, AConnectOnHearingOfTheFailureIsMade) {
  DeviceClient client;
  const std::string did = "ABCD-000002-XYZ";
  const tagAPP_SIGN sign = noSign();
  std::atomic<int> reconnects{0};
  std::atomic<int> reconnectResult{1};
  client.setStatusHook([&](const StatusReport& s) {
    if (s.did == did && s.status == E_CONN_STATUS_TIMEOUT && reconnects++ == 0) {
      reconnectResult = APP_connect(did.c_str(), nullptr, 0, &sign, 7, nullptr);
    }
  });
  ASSERT_EQ(APP_connect(did.c_str(), nullptr, 0, &sign, 7, nullptr), 0);
  EXPECT_EQ(client.waitStatuses(did, 4, 30000),
            (std::vector<int32_t>{E_CONN_STATUS_CONNECTING, E_CONN_STATUS_TIMEOUT,
                                  E_CONN_STATUS_CONNECTING, E_CONN_STATUS_TIMEOUT}));
  EXPECT_EQ(reconnectResult, 0);
  EXPECT_EQ(APP_disconnect(did.c_str()), 0);
  client.setStatusHook(nullptr);
}

// Status values in the order they came, from any thread.
struct StatusLog {
  std::mutex mutex;
  std::vector<int32_t> values;
  std::vector<int32_t> copy() {
    std::lock_guard lock(mutex);
    return values;
  }
};

int recordStatus(const char*, uint32_t, const unsigned char* payload, uint32_t, const char*,
                 uint8_t, void* user) {
  tagMSG_CONN_STATUS s;
  std::memcpy(&s, payload, sizeof s);
  auto* log = static_cast<StatusLog*>(user);
  std::lock_guard lock(log->mutex);
  log->values.push_back(s.nStatus);
  return 0;
}

TEST(DeviceLayerApi, SecondInitKeepsTheFirstConfiguration) {
  StatusLog first;
  StatusLog second;
  tagAPP_ENV env{};
  env.pCbMsg = recordStatus;
  env.pMsgUserData = &first;
  ASSERT_EQ(APP_init(&env), 0);
  env.pMsgUserData = &second;
  ASSERT_EQ(APP_init(&env), 0);
  const tagAPP_SIGN sign = noSign();
  ASSERT_EQ(APP_connect("ABCD-000002-XYZ", nullptr, 0, &sign, 7, nullptr), 0);
  for (int i = 0; i < 500 && first.copy().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  APP_deInit();
  EXPECT_EQ(first.copy().size(), 2u);
  EXPECT_TRUE(second.copy().empty());
}

// Without a receive thread no connection can work: a connect that cannot
// start it says so, by its result and by a status report, instead of
// leaving the camera "connecting" for ever. Threads are made impossible by
// a child process that gives up root and may run no more tasks.
TEST(DeviceLayerApi, ReceiveThreadThatCannotStartIsReported) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to a user with a task limit";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit one{1, 1};
    if (setgid(65534) != 0 || setuid(65534) != 0 || setrlimit(RLIMIT_NPROC, &one) != 0) _exit(10);
    StatusLog statuses;
    tagAPP_ENV env{};
    env.pCbMsg = recordStatus;
    env.pMsgUserData = &statuses;
    APP_init(&env);
    const tagAPP_SIGN sign{};
    const int first = APP_connect("ABCD-000003-XYZ", nullptr, 0, &sign, 7, nullptr);
    const int second = APP_connect("ABCD-000003-XYZ", nullptr, 0, &sign, 7, nullptr);
    const bool reported =
        statuses.copy() == std::vector<int32_t>{E_CONN_STATUS_TIMEOUT, E_CONN_STATUS_TIMEOUT};
    APP_deInit();
    _exit(first == ERROR_PPPP_FAIL_TO_CREATE_THREAD && second == ERROR_PPPP_FAIL_TO_CREATE_THREAD &&
                  reported
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "could not drop to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
