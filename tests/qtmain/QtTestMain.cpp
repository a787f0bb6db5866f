// main() of the test binaries of the application layers: one QApplication
// for the whole binary (under the test session's Xvfb display), the platform
// main queue drained by its event loop, then every GoogleTest test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "session/MainQueueBridge.h"

namespace {

// Windows under Xvfb make an OpenGL context, which loads Mesa's software
// driver and unloads it again when the context goes; memory that only the
// unloaded driver still pointed at then looks leaked. Keeping the driver
// loaded for the life of the binary keeps the leak check meaningful.
[[maybe_unused]] const void* const keepSoftwareGlDriver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

// CTest runs the tests of one test session side by side, each in a process of
// its own. Each process gets a home of its own below the session's, so user
// folders, settings and covers written by one test never meet another's.
class OwnHome {
 public:
  OwnHome() {
    const char* base = std::getenv("HOME");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/test-process.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    path_ = pattern;
    for (const char* sub : {".config", ".cache", ".local/share"}) {
      std::error_code ignored;
      std::filesystem::create_directories(path_ / sub, ignored);
    }
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ / ".local/share").c_str(), 1);
  }
  ~OwnHome() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery at build time lists the tests without a display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const OwnHome home;
  QApplication app(argc, argv);
  camclient::session::installMainQueueBridge();
  const int status = RUN_ALL_TESTS();
  camclient::session::removeMainQueueBridge();
  return status;
}
