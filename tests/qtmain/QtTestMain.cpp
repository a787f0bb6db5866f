// main() of the test binaries of the application layers: one QApplication
// for the whole binary (under the test session's Xvfb display), the platform
// main queue drained by its event loop, then every GoogleTest test.
#include <gtest/gtest.h>

#include <QApplication>

#include "session/MainQueueBridge.h"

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
