/*
 * Runs the keychain functions against the session's real secret service, then against buses where
 * none can be reached. The fixture tests store items under service names of their own, check them
 * through the same functions or through secret-tool and gdbus, and TearDown removes what is left.
 * The death tests set DBUS_SESSION_BUS_ADDRESS in a child process before its first keychain call,
 * run every operation there and pass the outcome to the parent as one line on stderr.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/system/TempDir.h"
#include "platform/crypto.h"
#include "platform/keychain.h"

namespace keychain = platform::keychain;
using keychain::Error;

// POSIX leaves this declaration to the program; posix_spawnp gets it so that the daemon inherits
// the environment.
extern char** environ;

namespace {

// Output of a shell command (the arguments are ours, quoted by the caller).
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A pipe that cannot be opened gives an empty string, the same as a silent command; the callers'
  // checks fail on it.
  if (!pipe) return out;
  std::array<char, 256> buffer{};
  // fread returns 0 at the end of the output, which ends the loop. Appending by count keeps NUL
  // bytes and needs no terminator in the buffer.
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// Each test has services of its own: tests run in parallel against one keyring.
class KeychainTest : public ::testing::Test {
 protected:
  // The name stays the same within a test, so TearDown can rebuild it. A suffix gives the test a
  // second, separate service.
  std::string service(std::string_view suffix = "") {
    return "camclient-test-" + prefix_ + std::string(suffix);
  }
  // gtest calls this even after a failed ASSERT has left the test body, so items do not pile up in
  // the keyring. It sweeps just these two names: a test that stores under another suffix must add
  // it here.
  void TearDown() override {
    for (const auto& name : {service(), service("PHONE")}) {
      auto accounts = keychain::accounts(name);
      for (const auto& account : accounts.value) keychain::remove(name, account);
    }
  }

 private:
  // Drawn anew for each test, because gtest builds a new fixture object for each one.
  std::string prefix_ = platform::crypto::toHex(platform::crypto::randomBytes(8));
};

TEST_F(KeychainTest, AddReadUpdateRemove) {
  const auto s = service();
  // The streamed add runs only if the assertion fails; its message then goes into the report.
  ASSERT_TRUE(keychain::add(s, "ana@example.com", "first")) << keychain::add(s, "x", "").message;
  EXPECT_EQ(keychain::read(s, "ana@example.com").value, "first");

  auto again = keychain::add(s, "ana@example.com", "second");
  EXPECT_EQ(again.error, Error::AlreadyExists);
  EXPECT_EQ(keychain::read(s, "ana@example.com").value, "first");  // add never replaces

  ASSERT_TRUE(keychain::update(s, "ana@example.com", "second"));
  EXPECT_EQ(keychain::read(s, "ana@example.com").value, "second");

  ASSERT_TRUE(keychain::remove(s, "ana@example.com"));
  // A failed read leaves the value empty, so the status has to be checked to tell a missing item
  // from an empty secret.
  auto gone = keychain::read(s, "ana@example.com");
  EXPECT_EQ(gone.status.error, Error::NotFound);
  EXPECT_TRUE(gone.value.empty());
  EXPECT_EQ(keychain::remove(s, "ana@example.com").error, Error::NotFound);
  EXPECT_EQ(keychain::update(s, "ana@example.com", "x").error, Error::NotFound);

  // save adds a missing item and replaces the secret of an existing one.
  ASSERT_TRUE(keychain::save(s, "ana@example.com", "third"));
  EXPECT_EQ(keychain::read(s, "ana@example.com").value, "third");
  ASSERT_TRUE(keychain::save(s, "ana@example.com", "fourth"));
  EXPECT_EQ(keychain::read(s, "ana@example.com").value, "fourth");
  // Still one account after both saves: the second replaced the item and made no duplicate.
  EXPECT_EQ(keychain::accounts(s).value, std::vector<std::string>{"ana@example.com"});
}

// The same account exists under both services, so a lookup or removal that ignored the service
// would hit the wrong secret.
TEST_F(KeychainTest, ItemsAreKeptApartByServiceAndAccount) {
  const auto mail = service();
  const auto phone = service("PHONE");
  ASSERT_TRUE(keychain::add(mail, "b@example.com", "mail-b"));
  ASSERT_TRUE(keychain::add(mail, "a@example.com", "mail-a"));
  ASSERT_TRUE(keychain::add(phone, "a@example.com", "phone-a"));

  // b was stored before a, yet a is expected first: the listing is sorted, not in order of
  // insertion.
  EXPECT_EQ(keychain::accounts(mail).value,
            (std::vector<std::string>{"a@example.com", "b@example.com"}));
  EXPECT_EQ(keychain::accounts(phone).value, (std::vector<std::string>{"a@example.com"}));
  EXPECT_EQ(keychain::read(phone, "a@example.com").value, "phone-a");

  ASSERT_TRUE(keychain::remove(mail, "a@example.com"));
  EXPECT_EQ(keychain::read(phone, "a@example.com").value, "phone-a");
  EXPECT_EQ(keychain::accounts(mail).value, (std::vector<std::string>{"b@example.com"}));

  // A service without items is a success with an empty list, unlike read, which reports NotFound.
  auto none = keychain::accounts(service("-unused"));
  EXPECT_TRUE(none.ok());
  EXPECT_TRUE(none.value.empty());
}

TEST_F(KeychainTest, AnyBytesSurvive) {
  const auto s = service();
  // The explicit length of 5 counts a, NUL, b, 0xFF and 0x80; built from the literal alone, the
  // string would end at the NUL after one character.
  const std::vector<std::string> secrets = {"", std::string("a\0b\xff\x80", 5), "пароль ✓",
                                            std::string(4096, 'x')};
  for (std::size_t i = 0; i < secrets.size(); ++i) {
    const std::string account = "account-" + std::to_string(i);
    ASSERT_TRUE(keychain::add(s, account, secrets[i])) << i;
    auto back = keychain::read(s, account);
    // Checked before the value, because for the empty secret the comparison alone would also pass
    // on a failed read.
    ASSERT_TRUE(back) << back.status.message;
    EXPECT_EQ(back.value, secrets[i]) << i;
  }
}

// The item is in the session's secret service, in its default collection,
// where any other client of that service finds it.
TEST_F(KeychainTest, ItemLivesInTheSessionSecretService) {
  const auto s = service();
  ASSERT_TRUE(keychain::add(s, "ana", "seen-by-secret-tool"));
  // Looking the item up from outside pins the attribute names service and account, not just the
  // secret.
  EXPECT_EQ(commandOutput("secret-tool lookup service '" + s + "' account ana 2>/dev/null"),
            "seen-by-secret-tool");
  const std::string gdbus =
      "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
      "--method org.freedesktop.Secret.Service.";
  std::string collection = commandOutput(gdbus + "ReadAlias default");
  // "(objectpath '/org/freedesktop/secrets/collection/login',)" -> the path
  const auto open = collection.find('\'');
  ASSERT_NE(open, std::string::npos) << collection;
  // Takes the text between the first two quotes: for '/a' the quotes are at 0 and 3, so the length
  // is 3 - 0 - 1 = 2.
  collection = collection.substr(open + 1, collection.find('\'', open + 1) - open - 1);
  const std::string items =
      commandOutput(gdbus + "SearchItems \"{'service': '" + s + "', 'account': 'ana'}\"");
  // An item's object path lies below that of its collection. The closing slash keeps a collection
  // whose name merely starts the same from matching.
  EXPECT_NE(items.find("'" + collection + "/"), std::string::npos) << items << collection;
}

// A D-Bus session bus of our own that offers no secret service and cannot
// start one (no service files).
class BusWithoutSecretService {
 public:
  // Returns once the daemon has printed its address or its output has ended. A failure is not
  // thrown: address() stays empty, and the caller must check that.
  BusWithoutSecretService() {
    const auto config = dir_.path() / "bus.conf";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the daemon reads it.
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type>\n"
           "<listen>unix:dir="
        << dir_.path().string()
        << "</listen>\n"
           "<auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's stdout becomes the pipe, which is where --print-address=1 sends the address.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Not our stderr: a test that reads it to its end must not wait for the bus.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string configArg = "--config-file=" + config.string();
    // --nofork keeps the daemon in the spawned process, so pid_ is the one the destructor has to
    // stop.
    std::array<char*, 5> argv = {
        const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
    // After a failed spawn the pid is unspecified, so it is reset to keep the destructor from
    // signalling an unrelated process.
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Our write end has to be closed by now, or a daemon that failed to start would leave read
    // waiting for ever. The newline ends the address, since a running daemon keeps the pipe open.
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    ::close(fds[0]);
  }
  // Waiting reaps the child and makes sure it is gone before dir_ is destroyed. A pid of -1 must
  // be skipped, as kill(-1) signals every process it may reach.
  ~BusWithoutSecretService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  fixtures::TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// Runs every operation with HOME and the XDG folders in an empty folder:
// how many failed with NoService, and whether anything was written there
// instead.
std::string tryEveryOperation() {
  // The variables are not restored and the folder is gone on return, so call this only in a
  // process that is about to exit.
  fixtures::TempDir home;
  for (const char* name :
       {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    ::setenv(name, home.path().c_str(), 1);
  }
  // Each comparison adds 0 or 1; a call that succeeds or fails with another error lowers the
  // count.
  int noService = 0;
  noService += keychain::add("camclient-test-nobus", "a", "secret").error == Error::NoService;
  noService += keychain::read("camclient-test-nobus", "a").status.error == Error::NoService;
  noService += keychain::update("camclient-test-nobus", "a", "s").error == Error::NoService;
  noService += keychain::save("camclient-test-nobus", "a", "s").error == Error::NoService;
  noService += keychain::remove("camclient-test-nobus", "a").error == Error::NoService;
  noService += keychain::accounts("camclient-test-nobus").status.error == Error::NoService;
  const bool untouched = std::filesystem::is_empty(home.path());
  return "no-service " + std::to_string(noService) + "/6 home-untouched " +
         std::to_string(untouched);
}

// Both run in a fresh child process: the process's bus connection is made once.
TEST(KeychainDeathTest, NoBusMeansNoServiceAndNothingStoredElsewhere) {
  // This style runs the test binary afresh for the child instead of just forking, so no connection
  // from an earlier test is carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/camclient-bus", 1);
        std::fprintf(stderr, "%s\n", tryEveryOperation().c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "no-service 6/6 home-untouched 1");
}

// Here connecting works and finding the service fails, while the test above fails at connecting;
// both must look the same to the caller.
TEST(KeychainDeathTest, BusWithoutSecretServiceMeansNoService) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit does not destroy locals, hence the inner block around the bus. If no daemon starts,
  // the outcome keeps its first text and the test fails rather than passing without a check.
  EXPECT_EXIT(
      {
        std::string outcome = "no bus started";
        {
          BusWithoutSecretService bus;  // gone before exit: daemon stopped, folder removed
          if (!bus.address().empty()) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
            outcome = tryEveryOperation();
          }
        }
        std::fprintf(stderr, "%s\n", outcome.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "no-service 6/6 home-untouched 1");
}

}  // namespace
