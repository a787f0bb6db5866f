// The real camclient as `make run` starts it (scripts/run-client.sh: the
// local test bed in a network namespace of its own, the demo account),
// driven from outside: xdotool signs in and clicks the first camera, or
// makes a group of four cameras in the group view; a screenshot of the root
// window shows the camera's test pattern in the live area, or the four
// cameras' pictures in the 2×2 grid; and closing the main window ends
// camclient with status 0 and leaves no process of the test bed behind.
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
#include "fixtures/system/OwnDisplay.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/ScopedEnv.h"
#include "fixtures/system/TempDir.h"
#include "session/TestPattern.h"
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

// One run of camclient through scripts/run-client.sh on a display of its
// own: signed in with the demo account by keyboard, and closed at the end.
class ClientRun {
 public:
  // `demoCameras`: the run-client.sh camera set ("" the demo's own).
  explicit ClientRun(const std::string& demoCameras = {}) {
    const std::string bin = CAMCLIENT_BIN_DIR;
    const fs::path script = fs::path(bin) / ".." / ".." / ".." / "scripts" / "run-client.sh";
    if (!fs::exists(script)) {
      ADD_FAILURE() << "no " << script;
      return;
    }
    if (!display_.ready()) {
      ADD_FAILURE() << "no display of its own";
      return;
    }
    state_ = fs::path(bin) / ".." / (demoCameras.empty() ? "testbed-run" : "testbed-run-colours");
    // A new user every time: the demo's settings and secret store of an
    // earlier run (in the test build's own test-bed folder) are dropped first.
    std::error_code cleared;
    fs::remove_all(state_ / "home", cleared);
    if (demoCameras.empty())
      ::unsetenv("CAMCLIENT_DEMO_CAMERAS");
    else
      ::setenv("CAMCLIENT_DEMO_CAMERAS", demoCameras.c_str(), 1);
    // camclient's own exit status is checked here; the leak check belongs to
    // the in-process tests. In a separate process it would only report memory
    // that Mesa's software GL driver left behind when it was unloaded (a
    // frame of no module), and replace the status with its own.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    run_ = std::make_unique<testbed::ChildProgram>("/bin/bash",
                                                   std::vector<std::string>{script.string(), bin});
    ::unsetenv("CAMCLIENT_DEMO_CAMERAS");
  }

  // Signs in with the demo account; the main window's id once its list has
  // had time to fill in, empty on failure.
  std::string signIn() {
    if (!run_ || !run_->started()) {
      ADD_FAILURE() << (run_ ? run_->startError() : std::string("not started"));
      return {};
    }
    std::vector<std::string> login;
    if (!waitUntil([&] { return !(login = visibleWindows("Kestrova Cloud", run_->pid())).empty(); },
                   120s)) {
      ADD_FAILURE() << "no login window\n" << run_->transcript();
      return {};
    }
    ending_.clientPid = windowPid(login.front());
    if (ending_.clientPid <= 0) {
      ADD_FAILURE() << "no process of the login window";
      return {};
    }
    std::error_code error;
    netns_ =
        fs::read_symlink("/proc/" + std::to_string(ending_.clientPid) + "/ns/net", error).string();
    if (netns_.empty()) {
      ADD_FAILURE() << error.message();
      return {};
    }
    ending_.netns = netns_;
    std::ifstream passwordFile(state_ / "demo-password");
    std::string password;
    std::getline(passwordFile, password);
    if (password.empty()) {
      ADD_FAILURE() << "no demo password";
      return {};
    }

    if (!xdotool({"windowfocus", "--sync", login.front()})) return {};
    QTest::qWait(300);
    // The account field has the focus; Tab goes on to the password field.
    if (!xdotool({"type", "--delay", "20", "demo@example.com"}) || !xdotool({"key", "Tab"}) ||
        !xdotool({"type", "--delay", "20", password}) || !xdotool({"key", "Return"}))
      return {};

    std::vector<std::string> home;
    if (!waitUntil([&] { return !(home = visibleWindows("Home", run_->pid())).empty(); })) {
      ADD_FAILURE() << "no main window\n" << run_->transcript();
      return {};
    }
    QTest::qWait(2000);  // the list fills in
    return home.front();
  }

  // Closes the main window: camclient ends with status 0 and leaves no
  // process of the test bed behind.
  void closeAndExpectCleanExit(const std::string& home) {
    // Asked again now and then: on a loaded machine a first request may come
    // before the window takes it.
    std::optional<int> status;
    for (int attempt = 0; attempt < 12 && !status; ++attempt) {
      ASSERT_TRUE(askToClose(home));
      status = run_->exitStatusWithin(5000);
    }
    ASSERT_TRUE(status.has_value()) << "camclient did not end\n" << run_->transcript();
    EXPECT_EQ(*status, 0) << run_->transcript();
    ending_.clientPid = 0;
    EXPECT_TRUE(waitUntil([&] { return processesIn(netns_).empty(); }, 30s))
        << "left behind: " << ::testing::PrintToString(processesIn(netns_));
  }

  std::string transcript() const { return run_ ? run_->transcript() : std::string(); }

 private:
  fixtures::OwnDisplay display_{"1600x1000x24"};
  // xdotool, xwd and the client all use it.
  fixtures::ScopedEnv displayVariable_{
      "DISPLAY", display_.ready() ? std::optional<std::string>(display_.name()) : std::nullopt};
  fs::path state_;
  std::unique_ptr<testbed::ChildProgram> run_;
  std::string netns_;
  EndTestBedOnExit ending_;  // last: ends the client before the display goes
};

// Clicks at a point of the window.
bool clickIn(const std::string& window, QPoint at) {
  return xdotool({"mousemove", "--window", window, std::to_string(at.x()), std::to_string(at.y()),
                  "click", "1"});
}

TEST(CamclientLiveBlackBoxTest, MakeRunSignsInWatchesTheFirstCameraAndClosesWithStatusZero) {
  ClientRun client;
  const std::string home = client.signIn();
  ASSERT_FALSE(home.empty());
  const Geometry window = windowGeometry(home);
  ASSERT_GE(window.width, 1053);
  fixtures::TempDir shots;

  // Click the first camera's row.
  ASSERT_TRUE(clickIn(home, {192, 96}));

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
                            << client.transcript();
  client.closeAndExpectCleanExit(home);
}

constexpr camclient::test::Quadrant kQuadrants[] = {
    camclient::test::Quadrant::TopLeft, camclient::test::Quadrant::TopRight,
    camclient::test::Quadrant::BottomLeft, camclient::test::Quadrant::BottomRight};

// Which of the coloured demo's cameras (red, green, blue, white: the
// quadrant colours in their order) a colour is; -1 for none of them.
int demoCameraOf(QColor colour) {
  for (int n = 0; n < 4; ++n)
    if (camclient::test::closeTo(colour, camclient::test::quadrantColour(kQuadrants[n]))) return n;
  return -1;
}

TEST(CamclientLiveBlackBoxTest, AGroupOfFourCamerasMadeInTheEditorPlaysInTheGrid) {
  ClientRun client("colours");
  const std::string home = client.signIn();
  ASSERT_FALSE(home.empty());
  const Geometry window = windowGeometry(home);
  ASSERT_GE(window.width, 1053);
  fixtures::TempDir shots;

  // The side column's groups button (the second from the top), then the
  // create row, the only row of an account without groups.
  constexpr int kColumns = 72 + 240;
  ASSERT_TRUE(clickIn(home, {36, 24 + 48 + 12 + 24}));
  QTest::qWait(1000);
  ASSERT_TRUE(clickIn(home, {72 + 120, 32 + 23}));
  QTest::qWait(1000);

  // The editor (450 x 390) in the middle of the grid area: a name, the four
  // cameras (two rows of two items under the name), then done.
  const QPoint editor(kColumns + (window.width - kColumns - 450) / 2, (window.height - 390) / 2);
  ASSERT_TRUE(clickIn(home, editor + QPoint(120, 64)));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "Four"}));
  for (const QPoint item :
       {QPoint(112, 151), QPoint(323, 151), QPoint(112, 261), QPoint(323, 261)}) {
    ASSERT_TRUE(clickIn(home, editor + item));
    QTest::qWait(300);
  }
  ASSERT_TRUE(clickIn(home, editor + QPoint(450 - 16 - 80, 390 - 25)));

  // The grid below the view's 32-point bar: each quadrant's middle shows a
  // live picture of its own camera.
  const QRect grid(window.x + kColumns, window.y + 32, window.width - kColumns, window.height - 32);
  const auto quadrantCameras = [&](const QImage& image) {
    std::set<int> cameras;
    for (const auto quadrant : kQuadrants)
      cameras.insert(demoCameraOf(camclient::test::meanColourAt(image, grid, quadrant)));
    return cameras;
  };
  QImage shot;
  const bool fourShown = waitUntil([&] {
    shot = screenshot(shots.path());
    return !shot.isNull() && quadrantCameras(shot) == std::set<int>{0, 1, 2, 3};
  });
  if (!shot.isNull()) shot.save(QString::fromStdString((shots.path() / "last.png").string()));
  EXPECT_TRUE(fourShown) << "the grid does not show the four cameras: "
                         << (shot.isNull() ? "no screenshot"
                                           : ::testing::PrintToString(quadrantCameras(shot)))
                         << "\n"
                         << client.transcript();
  client.closeAndExpectCleanExit(home);
}

}  // namespace
