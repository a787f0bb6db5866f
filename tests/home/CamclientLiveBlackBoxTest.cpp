// The real camclient as `make run` starts it (scripts/run-client.sh: the
// local test bed in a network namespace of its own, the demo account),
// driven from outside: xdotool signs in and clicks the first camera, a
// screenshot of the root window shows the camera's test pattern in the live
// area, and closing the main window ends camclient with status 0 and leaves
// no process of the test bed behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/media/MediaTools.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/TempDir.h"
#include "testbed/p2p-common/ChildProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds timeout = 60s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QTest::qWait(200);
  }
  return true;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) out.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

pid_t parentOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("PPid:", 0) == 0) return std::atoi(line.c_str() + 5);
  }
  return 0;
}

bool descendsFrom(pid_t pid, pid_t ancestor) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = parentOf(pid)) {
    if (pid == ancestor) return true;
  }
  return false;
}

pid_t windowPid(const std::string& windowId) {
  const auto out = lines(fixtures::runProcess({"xdotool", "getwindowpid", windowId}).out);
  return out.empty() ? 0 : std::atoi(out.front().c_str());
}

// The visible windows titled exactly `title` that belong to a process
// started by `ancestor` (other tests may show windows of the same title on
// the same display).
std::vector<std::string> visibleWindows(const std::string& title, pid_t ancestor) {
  std::vector<std::string> ours;
  for (const auto& id : lines(
           fixtures::runProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"})
               .out)) {
    if (descendsFrom(windowPid(id), ancestor)) ours.push_back(id);
  }
  return ours;
}

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const auto result = fixtures::runProcess(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.exitCode == 0;
}

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW);
// the test display has no window manager.
bool askToClose(const std::string& windowId) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return false;
  }
  auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(std::stoul(windowId));
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  const bool sent = xcb_flush(connection) > 0;
  xcb_disconnect(connection);
  return sent;
}

// The processes whose network namespace is `netns` (the link text of /proc/<pid>/ns/net).
std::vector<std::string> processesIn(const std::string& netns) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    if (fs::read_symlink(entry.path() / "ns" / "net", linkError).string() != netns) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    found.push_back(pid + " " + name);
  }
  return found;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry windowGeometry(const std::string& windowId) {
  Geometry g;
  for (const auto& line :
       lines(fixtures::runProcess({"xdotool", "getwindowgeometry", "--shell", windowId}).out)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// The root window as an image (xwd, turned into PNG by ffmpeg).
QImage screenshot(const fs::path& folder) {
  const fs::path xwd = folder / "root.xwd";
  const fs::path png = folder / "root.png";
  const auto shot = fixtures::runProcess({"xwd", "-root", "-silent", "-out", xwd.string()});
  if (shot.exitCode != 0) return {};
  camclient::test::runFfmpeg({"-i", xwd.string(), png.string()});
  return QImage(png.string().c_str());
}

// How many cells of a grid over `area` hold a strongly coloured pixel mean
// of each kind: the test pattern is full of saturated colours of many hues;
// the empty live area is one flat grey.
int colourfulHues(const QImage& image, const QRect& area) {
  constexpr int kCells = 12;
  std::set<int> hues;
  for (int gy = 0; gy < kCells; ++gy) {
    for (int gx = 0; gx < kCells; ++gx) {
      const QPoint centre(area.x() + (2 * gx + 1) * area.width() / (2 * kCells),
                          area.y() + (2 * gy + 1) * area.height() / (2 * kCells));
      const QColor colour = image.pixelColor(centre);
      if (colour.hsvSaturation() > 120 && colour.value() > 80) hues.insert(colour.hsvHue() / 40);
    }
  }
  return static_cast<int>(hues.size());
}

// When the test stops early: camclient is ended first, so that the script
// stops its test bed itself; whatever is still in the test bed's network
// namespace after that is killed.
class EndTestBedOnExit {
 public:
  ~EndTestBedOnExit() {
    if (clientPid > 0) ::kill(clientPid, SIGTERM);
    if (netns.empty()) return;
    waitUntil([&] { return processesIn(netns).empty(); }, 20s);
    for (const auto& process : processesIn(netns)) ::kill(std::atoi(process.c_str()), SIGKILL);
  }
  pid_t clientPid = 0;
  std::string netns;
};

// A display of its own for the run, so that the windows of tests running
// beside it can neither cover the live area nor take the keyboard.
class OwnDisplay {
 public:
  OwnDisplay() {
    for (int number = 200 + ::getpid() % 500; number < 1200 && !server_; number += 7) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        continue;
      }
      name_ = ":" + std::to_string(number);
      server_ = std::make_unique<testbed::ChildProgram>(
          "/usr/bin/Xvfb",
          std::vector<std::string>{name_, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
      if (!waitUntil([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 30s))
        server_.reset();
    }
    if (const char* previous = std::getenv("DISPLAY")) previous_ = previous;
    if (server_) ::setenv("DISPLAY", name_.c_str(), 1);
  }
  ~OwnDisplay() {
    if (!previous_.empty()) ::setenv("DISPLAY", previous_.c_str(), 1);
  }
  bool ready() const { return server_ != nullptr; }

 private:
  std::string name_;
  std::string previous_;
  std::unique_ptr<testbed::ChildProgram> server_;
};

TEST(CamclientLiveBlackBoxTest, MakeRunSignsInWatchesTheFirstCameraAndClosesWithStatusZero) {
  const std::string bin = CAMCLIENT_BIN_DIR;
  const fs::path script = fs::path(bin) / ".." / ".." / ".." / "scripts" / "run-client.sh";
  ASSERT_TRUE(fs::exists(script)) << script;
  const OwnDisplay display;
  ASSERT_TRUE(display.ready()) << "no display of its own";
  fixtures::TempDir shots;
  // A new user every time: the demo's settings and secret store of an earlier
  // run (in the test build's own test-bed folder) are dropped first.
  std::error_code cleared;
  fs::remove_all(fs::path(bin) / ".." / "testbed-run" / "home", cleared);
  // camclient's own exit status is checked here; the leak check belongs to
  // the in-process tests. In a separate process it would only report memory
  // that Mesa's software GL driver left behind when it was unloaded (a
  // frame of no module), and replace the status with its own.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  testbed::ChildProgram run("/bin/bash", {script.string(), bin});
  ASSERT_TRUE(run.started()) << run.startError();

  std::vector<std::string> login;
  ASSERT_TRUE(waitUntil(
      [&] { return !(login = visibleWindows("Kestrova Cloud", run.pid())).empty(); }, 120s))
      << run.transcript();
  EndTestBedOnExit ending;
  ending.clientPid = windowPid(login.front());
  ASSERT_GT(ending.clientPid, 0);
  std::error_code error;
  const std::string netns =
      fs::read_symlink("/proc/" + std::to_string(ending.clientPid) + "/ns/net", error).string();
  ASSERT_FALSE(netns.empty()) << error.message();
  ending.netns = netns;
  std::ifstream passwordFile(fs::path(bin) / ".." / "testbed-run" / "demo-password");
  std::string password;
  std::getline(passwordFile, password);
  ASSERT_FALSE(password.empty());

  ASSERT_TRUE(xdotool({"windowfocus", "--sync", login.front()}));
  QTest::qWait(300);
  // The account field has the focus; Tab goes on to the password field.
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "demo@example.com"}));
  ASSERT_TRUE(xdotool({"key", "Tab"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", password}));
  ASSERT_TRUE(xdotool({"key", "Return"}));

  std::vector<std::string> home;
  ASSERT_TRUE(waitUntil([&] { return !(home = visibleWindows("Home", run.pid())).empty(); }))
      << run.transcript();

  // The list fills in; click the first camera's row.
  QTest::qWait(2000);
  const Geometry window = windowGeometry(home.front());
  ASSERT_GE(window.width, 1053);
  ASSERT_TRUE(xdotool({"mousemove", "--window", home.front(), "192", "96", "click", "1"}));

  // The live area: right of the two columns, between the title bar and the tool bar.
  const QRect live(window.x + 312, window.y + 32, window.width - 312, window.height - 32 - 48);
  QImage shot;
  const bool patternShown = waitUntil([&] {
    shot = screenshot(shots.path());
    return !shot.isNull() && colourfulHues(shot, live) >= 4;
  });
  if (!shot.isNull()) shot.save(QString::fromStdString((shots.path() / "last.png").string()));
  EXPECT_TRUE(patternShown) << "the live area shows no test pattern; hues: "
                            << (shot.isNull() ? -1 : colourfulHues(shot, live)) << "\n"
                            << run.transcript();

  // Asked again now and then: on a loaded machine a first request may come
  // before the window takes it.
  std::optional<int> status;
  for (int attempt = 0; attempt < 12 && !status; ++attempt) {
    ASSERT_TRUE(askToClose(home.front()));
    status = run.exitStatusWithin(5000);
  }
  ASSERT_TRUE(status.has_value()) << "camclient did not end\n" << run.transcript();
  EXPECT_EQ(*status, 0) << run.transcript();
  ending.clientPid = 0;
  EXPECT_TRUE(waitUntil([&] { return processesIn(netns).empty(); }, 30s))
      << "left behind: " << ::testing::PrintToString(processesIn(netns));
}

}  // namespace
