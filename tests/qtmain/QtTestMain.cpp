// main() of the test binaries of the application layers: one QApplication
// for the whole binary (under the test session's Xvfb display), the platform
// main queue drained by its event loop, then every GoogleTest test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "session/MainQueueBridge.h"

namespace {

// Windows under Xvfb make an OpenGL context, which loads Mesa's software
// driver and unloads it again when the context goes; memory that only the
// unloaded driver still pointed at then looks leaked. Keeping the driver
// loaded for the life of the binary keeps the leak check meaningful.
[[maybe_unused]] const void* const keepSoftwareGlDriver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery at build time lists the tests without a display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  camclient::session::installMainQueueBridge();
  const int status = RUN_ALL_TESTS();
  camclient::session::removeMainQueueBridge();
  return status;
}
