#include "app/WebEngineEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace camclient::app {
namespace {

bool hasRenderDevice() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

void prepareWebEngineEnvironment() {
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  if (!hasRenderDevice()) {
    // The page is composed by Qt Quick: without a GPU it draws in software
    // too, rather than through a software OpenGL driver.
    if (!std::getenv("QT_QUICK_BACKEND")) setenv("QT_QUICK_BACKEND", "software", 1);
    const char* current = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = current ? current : "";
    if (flags.find("--disable-gpu") == std::string::npos) {
      flags += flags.empty() ? "--disable-gpu" : " --disable-gpu";
      setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
  }
}

}  // namespace camclient::app
